/*
 * Keeps the file name, type and mode of the sink and answers the file sink interfaces; the writing
 * itself is done by the input pin, which reads FileName and Mode when it becomes active. Setters
 * are refused unless the filter is stopped, so a run keeps the settings it began with.
 * settingsLock_ guards all three values.
 */
#include "dshow/filters/FileWriter.h"

#include "com/Runtime.h"
#include "dshow/core/Errors.h"
#include "dshow/filters/FileWriterInputPin.h"

#include <cstring>

namespace dshow {

FileWriter::FileWriter() : BaseFilter(CLSID_FileWriter), input_(AddPin<FileWriterInputPin>(*this)) {}

HRESULT FileWriter::QueryExtraInterface(REFIID riid, void** ppv)
{
    // IFileSinkFilter2 extends IFileSinkFilter, so one pointer serves both.
    if (riid == IID_IFileSinkFilter || riid == IID_IFileSinkFilter2) {
        *ppv = static_cast<IFileSinkFilter2*>(this);
        AddRef();
        return S_OK;
    }
    return BaseFilter::QueryExtraInterface(riid, ppv);
}

HRESULT FileWriter::SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* mt)
{
    if (!fileName)
        return E_POINTER;
    std::u16string name(fileName);
    if (name.empty())
        return E_INVALIDARG;
    if (State() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    std::lock_guard lock(settingsLock_);
    fileName_ = std::move(name);
    // Passing no type clears the old one, so a new name is not reported with an earlier file's
    // type.
    fileType_ = mt ? std::optional<MediaType>(MediaType(*mt)) : std::nullopt;
    return S_OK;
}

HRESULT FileWriter::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt)
{
    if (!fileName)
        return E_POINTER;
    std::lock_guard lock(settingsLock_);
    *fileName = nullptr;
    if (fileName_.empty())
        return E_FAIL;
    // Includes the terminating zero: "a.avi" has 5 characters and takes 12 bytes. The caller owns
    // the copy and frees it with CoTaskMemFree.
    const std::size_t bytes = (fileName_.size() + 1) * sizeof(char16_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, fileName_.c_str(), bytes);
    *fileName = copy;
    if (mt) {
        if (fileType_)
            return CopyMediaType(mt, &fileType_->Get());
        *mt = AM_MEDIA_TYPE{};
    }
    return S_OK;
}

HRESULT FileWriter::SetMode(DWORD flags)
{
    // Leaves 0 and AM_FILE_OVERWRITE as the only modes that can be stored.
    if (flags & ~AM_FILE_OVERWRITE)
        return E_INVALIDARG;
    if (State() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    std::lock_guard lock(settingsLock_);
    mode_ = flags;
    return S_OK;
}

HRESULT FileWriter::GetMode(DWORD* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = Mode();
    return S_OK;
}

std::u16string FileWriter::FileName() const
{
    std::lock_guard lock(settingsLock_);
    return fileName_;
}

DWORD FileWriter::Mode() const
{
    std::lock_guard lock(settingsLock_);
    return mode_;
}

} // namespace dshow
