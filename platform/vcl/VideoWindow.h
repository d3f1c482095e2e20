// The window library's video window: the Qt widget a video renderer of the streaming layer
// paints its frames in, placed inside a control's window when the renderer is given the
// control's Handle as owner. The application object installs it when it is created and
// removes it when it goes.
#pragma once

namespace vcl {

// From now on, every new video renderer gets a window of this library.
void InstallVideoWindows();
// New video renderers get no window any more; existing ones keep theirs.
void RemoveVideoWindows();

} // namespace vcl
