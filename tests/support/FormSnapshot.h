// Renders a form (or any control) offscreen into a PNG file.
#pragma once

#include <string>

class TControl;

namespace testsupport {

// Lays the form out, paints it with all its children and menu bar and writes the picture;
// false when nothing could be written.
bool RenderToPng(TControl& control, const std::string& fileName);

} // namespace testsupport
