// The "Virtual Legacy Camera": the test camera's pictures behind a driver that brings
// its own format, source and display dialogs (IAMVfwCaptureDialogs), shown through the
// dialog service. A format chosen in the format dialog is taken for the capture pin's
// next connection; while the pin is connected the dialog says so with
// VFW_E_CANNOT_CONNECT, and the graph has to be rebuilt for the format to apply.
#pragma once

#include "dshow/devices/virtual/VirtualCamera.h"

namespace dshow {

class VirtualLegacyCamera final : public VirtualCamera, public IAMVfwCaptureDialogs {
public:
    VirtualLegacyCamera();

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return VirtualCamera::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return VirtualCamera::AddRef(); }
    ULONG Release() override { return VirtualCamera::Release(); }

    // IAMVfwCaptureDialogs
    HRESULT HasDialog(int dialog) override;
    HRESULT ShowDialog(int dialog, HWND owner) override;
    HRESULT SendDriverMessage(int dialog, int message, LONG data1, LONG data2) override;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;

private:
    HRESULT ShowFormatDialog(HWND owner);
    HRESULT ShowSourceDialog(HWND owner);
    HRESULT ShowDisplayDialog(HWND owner);
};

} // namespace dshow
