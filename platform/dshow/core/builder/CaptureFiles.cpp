/*
 * Checks the arguments of the two capture file services, converts the UTF-16 names to UTF-8 and
 * hands the work to the AVI file functions.
 */
#include "dshow/core/builder/CaptureFiles.h"

#include "com/OleAuto.h"
#include "dshow/media/avi/CaptureFileAllocator.h"
#include "dshow/media/avi/CaptureFileCopier.h"

#include <sys/stat.h>

#include <cerrno>

namespace dshow {
namespace {

// Like the read-only attribute of other systems, a file nobody may write is read-only even
// for a privileged user.
bool IsReadOnlyFile(const std::string& path)
{
    struct stat info {};
    // A failed stat, as for a file that does not exist yet, counts as not read-only, so a new file
    // can still be created. Mode 0444 is refused, 0644 is not.
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

HRESULT PreallocateFile(LPCOLESTR fileName, DWORDLONG size)
{
    if (!fileName)
        return E_POINTER;
    std::string path = Utf16ToUtf8(fileName);
    if (path.empty())
        return E_INVALIDARG;
    if (IsReadOnlyFile(path))
        return HRESULT_FROM_ERRNO(EACCES);
    return AllocateCaptureFile(path, size);
}

HRESULT CopyAviData(LPCOLESTR from, LPCOLESTR to, IAMCopyCaptureFileProgress* progress)
{
    if (!from || !to)
        return E_POINTER;
    std::string source = Utf16ToUtf8(from), destination = Utf16ToUtf8(to);
    if (source.empty() || destination.empty())
        return E_INVALIDARG;
    CopyProgress report;
    // The lambda holds the caller's pointer without a reference of its own, so it must not be kept
    // beyond this call.
    if (progress)
        report = [progress](int percent) { return SUCCEEDED(progress->Progress(percent)); };
    return CopyCaptureFile(source, destination, report);
}

} // namespace dshow
