// The dialog service that shows real Qt dialogs: message boxes, the save dialog, and the
// dialog of fields for property frames and device dialogs (FieldsDialog.h). Where no
// screen exists (Qt's offscreen platform) it never blocks: the request is reported on
// standard error and cancelled.
#pragma once

#include "winapi/Dialogs.h"

namespace vcl {

class QtDialogs : public winapi::DialogService {
public:
    winapi::DialogAnswer Show(const winapi::DialogRequest& request) override;

private:
    winapi::DialogAnswer ShowMessageBox(const winapi::DialogRequest& request);
    winapi::DialogAnswer ShowSaveFile(const winapi::DialogRequest& request);
    winapi::DialogAnswer ShowFields(const winapi::DialogRequest& request);
};

// The Qt name filter for a "Description|*.ext|..." filter.
std::string QtNameFilter(const std::string& filter);

} // namespace vcl
