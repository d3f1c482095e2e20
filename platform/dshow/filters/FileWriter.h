// The File Writer (CLSID_FileWriter): writes each MEDIATYPE_Stream sample at the file
// offset its start time gives.
//
// The file is created when the first data arrives, so a running graph whose capture
// branch is held back never touches it. Mode AM_FILE_OVERWRITE replaces an existing
// file; mode 0 writes over a preallocated file in place. On stop the writer first asks
// the multiplexer upstream to end the file, then closes it. A failed write (disk full,
// file removed) becomes EC_ERRORABORT with its error; what was written stays.
#pragma once

#include "dshow/core/BaseFilter.h"

#include <optional>
#include <string>

namespace dshow {

class FileWriterInputPin;

class FileWriter final : public BaseFilter, public IFileSinkFilter2 {
public:
    FileWriter();

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return BaseFilter::AddRef(); }
    ULONG Release() override { return BaseFilter::Release(); }

    // IFileSinkFilter
    HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt) override;
    HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override;
    // IFileSinkFilter2: AM_FILE_OVERWRITE or 0.
    HRESULT SetMode(DWORD flags) override;
    HRESULT GetMode(DWORD* flags) override;

    std::u16string FileName() const;
    DWORD Mode() const;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;

private:
    FileWriterInputPin* input_;
    mutable std::mutex settingsLock_;
    std::u16string fileName_;
    std::optional<MediaType> fileType_;
    DWORD mode_ = AM_FILE_OVERWRITE; // an existing file is replaced unless told otherwise
};

} // namespace dshow
