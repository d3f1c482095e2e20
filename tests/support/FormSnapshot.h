// Renders a form (or any control, or a window of the library's own) offscreen into a PNG
// file.
#pragma once

#include <string>

class QWidget;
class TControl;

namespace testsupport {

// Lays the form out, paints it with all its children and menu bar and writes the picture;
// false when nothing could be written.
bool RenderToPng(TControl& control, const std::string& fileName);
// The same for the window that holds the widget.
bool RenderToPng(QWidget& widget, const std::string& fileName);

} // namespace testsupport
