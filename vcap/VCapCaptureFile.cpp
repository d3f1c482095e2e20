// The capture file: which file the graph writes, its preallocation, the copy of a temporary
// file to the capture file's name, and when the control may delete a file.
//
// A file that may hold a capture is deleted or written over only by the next capture into
// that name, or once its copy succeeded. So a build never deletes or zeroes a file that is
// already there (it may be the last capture, or a temporary file whose copy failed, kept
// from this or an earlier run); a preallocation that has to replace one waits until the
// capture into it starts. The only file the control deletes unasked is a preallocated
// temporary file that no capture has written.
#include "com/OleAuto.h"
#include "vcap/CaptureErrors.h"
#include "vcap/VCap.h"
#include "vcap/VCapStrings.h"
#include "vcl/SysUtils.h"
#include "winapi/System.h"

#include <filesystem>
#include <fstream>

using namespace VCapStrings;

namespace {

// Anything of that name: a file, a device, a folder.
bool PathExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Whether the file can be written (or created), found out without changing it: a file
// made only to find out is removed again.
bool CanWriteFile(const std::string& path)
{
    const bool existed = PathExists(path);
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    const bool writable = probe.is_open();
    probe.close();
    if (writable && !existed) {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    return writable;
}

} // namespace

bool TVideoCapture::PrepareGraphFile()
{
    GraphFileName = Utf8ToUtf16(UseTempFile ? tempCaptureFileName_ : captureFileName_);
    if (GraphFileName.empty()) {
        ShowCaptureError(_rsEmptyFileName, 0);
        return false;
    }
    graphFileIsTemporary_ = UseTempFile;
    graphFileInPlace_ = DoPreallocFile;
    if (!DoPreallocFile || (GraphFileName != unusedPreallocation_ && PathExists(GraphFileNameText())))
        return true;
    if (!AllocCaptureFile(PreallocFileSize)) {
        ShowCaptureError(_rsFailedToAllocFileSize, 0);
        return false;
    }
    unusedPreallocation_ = GraphFileName;
    return true;
}

bool TVideoCapture::CanWriteGraphFile() const { return CanWriteFile(GraphFileNameText()); }

bool TVideoCapture::TakeGraphFileForCapture()
{
    if (graphFileInPlace_ && GraphFileName != unusedPreallocation_) {
        // This capture replaces what the file held, in space reserved for it afresh. Only
        // a plain file is replaced; the preallocation refuses anything else.
        if (FileExists(GraphFileNameText()))
            DeleteFile(GraphFileNameText());
        if (!AllocCaptureFile(PreallocFileSize)) {
            ShowCaptureError(_rsFailedToAllocFileSize, 0);
            return false;
        }
    }
    unusedPreallocation_.clear();
    return true;
}

bool TVideoCapture::KeepCaptureFile()
{
    if (!graphFileIsTemporary_)
        return true;
    const HRESULT copied = CopyGraphFile(captureFileName_);
    if (copied == S_OK) {
        DeleteFile(GraphFileNameText()); // its data is safe in the copy
        return true;
    }
    ShowCaptureError(_rsCantSaveCaptureFile, static_cast<std::uint32_t>(copied));
    return false;
}

void TVideoCapture::DeleteGraphFile()
{
    if (graphFileIsTemporary_ && !GraphFileName.empty() && GraphFileName == unusedPreallocation_) {
        DeleteFile(GraphFileNameText());
        unusedPreallocation_.clear();
    }
}

bool TVideoCapture::AllocCaptureFile(std::uint32_t megabytes)
{
    if (!MakeBuilder())
        return false;
    // Widened before multiplying: 2048 MB and more do not fit 32 bits.
    const DWORDLONG bytes = static_cast<DWORDLONG>(megabytes) * 1048576u;
    return Builder->AllocCapFile(GraphFileName.c_str(), bytes) == S_OK;
}

bool TVideoCapture::SaveCaptureFile(const std::string& newName) { return CopyGraphFile(newName) == S_OK; }

HRESULT TVideoCapture::CopyGraphFile(const std::string& newName)
{
    if (GraphFileName.empty())
        return E_INVALIDARG;
    try {
        ComPtr<ICaptureGraphBuilder2> copier;
        if (const HRESULT hr = CreateInstance(CLSID_CaptureGraphBuilder2, copier); hr != S_OK)
            return FAILED(hr) ? hr : E_FAIL;
        std::u16string from = GraphFileName;
        std::u16string to = Utf8ToUtf16(newName);
        const HRESULT hr = copier->CopyCaptureFile(from.data(), to.data(), TRUE, nullptr);
        // A cancelled copy (S_FALSE) did not save the capture either.
        return hr == S_FALSE ? E_ABORT : hr;
    } catch (...) {
        return E_FAIL;
    }
}

void TVideoCapture::SetTempCaptureFileName(std::string value)
{
    tempCaptureFileName_ = std::move(value);
    // The file writer follows the new name only when the graph writes the temporary file
    // and the writer is stopped; the copy at the end of the capture reads that same file.
    if (FileSink && graphFileIsTemporary_) {
        const std::u16string name = Utf8ToUtf16(tempCaptureFileName_);
        if (SUCCEEDED(FileSink->SetFileName(name.c_str(), nullptr))) {
            DeleteGraphFile();
            GraphFileName = name;
        }
    }
}

std::string TVideoCapture::GraphFileNameText() const { return Utf16ToUtf8(GraphFileName); }
