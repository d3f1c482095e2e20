/*
 * Turns stream samples into writes at given places in a file. Active creates the sink from the
 * writer's current settings, OnReceive writes through it, and Inactive closes it after the
 * upstream pin has been asked to finish. The sink exists only between those two calls.
 */
#include "dshow/filters/FileWriterInputPin.h"

#include "com/OleAuto.h"
#include "dshow/core/Errors.h"
#include "dshow/filters/FileWriter.h"
#include "dshow/filters/AviMuxFinalizer.h"

namespace dshow {

FileWriterInputPin::FileWriterInputPin(FileWriter& writer) : InputPin(writer, u"in"), writer_(writer) {}

HRESULT FileWriterInputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    return type.majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT FileWriterInputPin::Active()
{
    const std::string path = Utf16ToUtf8(writer_.FileName());
    if (path.empty())
        return E_INVALIDARG;
    const auto mode = writer_.Mode() & AM_FILE_OVERWRITE ? PositionedFileSink::Mode::Overwrite
                                                         : PositionedFileSink::Mode::InPlace;
    sink_ = std::make_unique<PositionedFileSink>(path, mode);
    // Each run may report one failure of its own.
    failure_ = S_OK;
    return InputPin::Active();
}

void FileWriterInputPin::Inactive()
{
    // Has to come before the pin goes inactive and the sink closes, since finishing the file can
    // still need writes through both.
    AskUpstreamToFinish();
    InputPin::Inactive();
    if (sink_) {
        sink_->Close();
        sink_.reset();
    }
}

void FileWriterInputPin::AskUpstreamToFinish()
{
    IPin* upstream = Peer();
    if (!upstream)
        return;
    ComPtr<IMuxFinalizer> finalizer;
    if (SUCCEEDED(upstream->QueryInterface(IID_IMuxFinalizer, finalizer.PutVoid())))
        finalizer->FinishFile();
}

HRESULT FileWriterInputPin::OnReceive(IMediaSample* sample)
{
    REFERENCE_TIME start = 0, end = 0;
    // For stream samples the start time is a byte offset: a start of 4096 writes at byte 4096. A
    // negative one would become a huge unsigned offset.
    if (FAILED(sample->GetTime(&start, &end)) || start < 0)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    const HRESULT hr = sink_->WriteAt(static_cast<std::uint64_t>(start),
                                      std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
    // Later writes are still tried: patching what is already on disk needs no new space,
    // and that is how the multiplexer leaves a readable file behind. The failure is
    // reported once.
    if (FAILED(hr) && failure_ == S_OK) {
        failure_ = hr;
        writer_.NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    return hr;
}

} // namespace dshow
