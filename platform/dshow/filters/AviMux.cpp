/*
 * Interleaves the samples of several input pins into one AVI file, written through the output pin.
 * A run starts by recording the connected inputs and making a writer; the first sample with data
 * then declares the streams and begins the file, and FinishFile drains the inputs before it ends
 * the file. Streaming threads and the finishing call share the writer, the stream list and the
 * begun and failed flags under lock_. Draining sends samples back through Multiplex, so it must
 * run with lock_ released.
 */
#include "dshow/filters/AviMux.h"

#include "dshow/core/Errors.h"
#include "dshow/filters/AviMuxFormats.h"
#include "dshow/filters/AviMuxPins.h"

#include <cstdio>

namespace dshow {
namespace {

// Pads to two digits, so 1 gives "Input 01". The text is plain ASCII, which lets each char widen
// directly to UTF-16.
std::u16string InputName(std::size_t number)
{
    char text[16];
    std::snprintf(text, sizeof text, "Input %02zu", number);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace

AviMux::AviMux() : BaseFilter(CLSID_AviDest)
{
    output_ = AddPin<AviMuxOutputPin>(*this);
    AddPin<AviMuxInputPin>(*this, InputName(1));
}

HRESULT AviMux::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IConfigAviMux) {
        *ppv = static_cast<IConfigAviMux*>(this);
        AddRef();
        return S_OK;
    }
    return BaseFilter::QueryExtraInterface(riid, ppv);
}

// Adds an input only when none is free: with inputs 1 and 2 both connected it creates "Input 03",
// and while one is unconnected it returns early. At kMaxInputs it adds no more.
void AviMux::InputConnected()
{
    std::lock_guard control(ControlLock());
    std::size_t inputs = 0;
    for (std::size_t i = 0; i < PinCount(); ++i) {
        BasePin* pin = Pin(i);
        if (pin->Direction() != PINDIR_INPUT)
            continue;
        ++inputs;
        if (!pin->IsConnected())
            return;
    }
    if (inputs < static_cast<std::size_t>(kMaxInputs))
        AddPin<AviMuxInputPin>(*this, InputName(inputs + 1));
}

HRESULT AviMux::SetMasterStream(LONG master)
{
    if (master < -1 || master >= kMaxInputs)
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
    master_ = master;
    return S_OK;
}

HRESULT AviMux::GetMasterStream(LONG* master)
{
    if (!master)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *master = master_;
    return S_OK;
}

HRESULT AviMux::SetOutputCompatibilityIndex(BOOL oldIndex)
{
    std::lock_guard lock(lock_);
    compatibilityIndex_ = oldIndex != FALSE;
    return S_OK;
}

HRESULT AviMux::GetOutputCompatibilityIndex(BOOL* oldIndex)
{
    if (!oldIndex)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *oldIndex = compatibilityIndex_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT AviMux::OnStart()
{
    // Must come before lock_ is taken here, since it locks the same non-recursive mutex itself.
    TakeRunStreams();
    std::lock_guard lock(lock_);
    // Without a connected output there is no writer, and Multiplex then accepts samples and
    // discards them.
    writer_ = output_->IsConnected() ? std::make_unique<AviWriter>(*output_) : nullptr;
    begun_ = failed_ = false;
    output_->ResetFailure();
    return S_OK;
}

void AviMux::OnStop()
{
    std::lock_guard lock(lock_);
    streams_.clear();
}

void AviMux::TakeRunStreams()
{
    std::vector<RunStream> streams;
    for (std::size_t i = 0; i < PinCount(); ++i) {
        auto* input = dynamic_cast<AviMuxInputPin*>(Pin(i));
        if (!input || !input->IsConnected())
            continue;
        // Listed before the upstream filter is asked, so an input whose source offers no
        // IEncoderDrain still takes part, with a null encoder.
        RunStream& stream = streams.emplace_back(RunStream{input, nullptr});
        PIN_INFO info{};
        if (FAILED(input->Peer()->QueryPinInfo(&info)) || !info.pFilter)
            continue;
        // QueryPinInfo returns the filter with a reference added; Attach takes that one over and
        // releases it at the end of the iteration.
        const ComPtr<IBaseFilter> upstream = ComPtr<IBaseFilter>::Attach(info.pFilter);
        upstream->QueryInterface(IID_IEncoderDrain, stream.encoder.PutVoid());
    }
    std::lock_guard lock(lock_);
    streams_ = std::move(streams);
}

void AviMux::WriteWhatWasTaken()
{
    using Clock = std::chrono::steady_clock;
    std::vector<RunStream> streams;
    {
        std::lock_guard lock(lock_);
        streams = streams_;
    }
    // Outside the lock: what is drained comes through Multiplex. A compressed stream's own
    // queue stays open until its compressor has delivered what it holds.
    for (const RunStream& stream : streams)
        stream.encoder ? stream.encoder->CloseInput() : stream.input->CloseQueue();
    // One deadline serves all streams, so three slow compressors share the one second instead of
    // getting one each.
    const Clock::time_point coded = Clock::now() + kMostTimeToDrain;
    for (const RunStream& stream : streams)
        if (stream.encoder)
            stream.encoder->Drain(coded);
    // Taken afresh after the coders are done, so time spent coding does not shorten the time for
    // writing.
    const Clock::time_point written = Clock::now() + kMostTimeToDrain;
    for (const RunStream& stream : streams)
        stream.input->DrainQueue(written);
}

HRESULT AviMux::FinishFile()
{
    // What the streams took in before they closed belongs at the end of the file.
    WriteWhatWasTaken();
    std::lock_guard lock(lock_);
    HRESULT hr = S_OK;
    // A file that never began or has failed gets no ending. Dropping the writer afterwards makes a
    // second call return S_OK without writing, which matters because both the finalizer interface
    // and the output pin's Inactive lead here.
    if (writer_ && begun_ && !failed_)
        hr = writer_->Finish();
    writer_.reset();
    begun_ = false;
    return hr;
}

// Runs with lock_ held, from Multiplex. Streams are declared in pin order, and each input
// remembers the index the writer gave it.
HRESULT AviMux::BeginFile(REFERENCE_TIME origin)
{
    int streams = 0;
    for (const RunStream& stream : streams_) {
        AviMuxInputPin* input = stream.input;
        input->SetStreamIndex(-1);
        int index = -1;
        // Stays in place when the connection type is neither a usable video nor a usable audio
        // format, and so fails the file.
        HRESULT hr = E_INVALIDARG;
        if (const auto video = AviVideoFormatOf(input->ConnectionType()))
            hr = writer_->AddVideoStream(*video, index);
        else if (const auto audio = AviAudioFormatOf(input->ConnectionType()))
            hr = writer_->AddAudioStream(*audio, index);
        if (FAILED(hr))
            return hr;
        input->SetStreamIndex(index);
        ++streams;
    }
    // A master beyond the declared streams is ignored: with two streams, 0 and 1 take effect and 2
    // does not.
    if (master_ >= 0 && master_ < streams)
        writer_->SetMasterStream(master_);
    writer_->SetCompatibilityIndex(compatibilityIndex_);
    if (HRESULT hr = writer_->Begin(); FAILED(hr))
        return hr;
    begun_ = true;
    origin_ = origin;
    return S_OK;
}

HRESULT AviMux::Multiplex(AviMuxInputPin& pin, IMediaSample* sample)
{
    REFERENCE_TIME start = 0, end = 0;
    const HRESULT timed = sample->GetTime(&start, &end);
    // VFW_S_NO_STOP_TIME still carries a valid start. A sample without any time gets the current
    // stream time, or 0 if there is none.
    if (timed != S_OK && timed != VFW_S_NO_STOP_TIME && !StreamTime(&start))
        start = 0;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();

    std::lock_guard lock(lock_);
    if (failed_)
        return E_ABORT; // the failure was reported when it happened
    if (!writer_ || length <= 0)
        return S_OK;
    if (!begun_)
        if (HRESULT hr = BeginFile(start); FAILED(hr))
            return Failed(hr);
    const std::span<const std::uint8_t> payload(data, static_cast<std::size_t>(length));
    // Counted in 100 ns units from the first sample: origin 5,000,000 and start 5,333,333 give
    // 333,333, about 33 ms. A sample of another stream stamped before the origin gives a negative
    // time.
    const std::int64_t time = start - origin_;
    const HRESULT hr = pin.IsVideo()
                           ? writer_->WriteVideoFrame(pin.StreamIndex(), payload, time, sample->IsSyncPoint() == S_OK)
                           : writer_->WriteAudio(pin.StreamIndex(), payload, time);
    return FAILED(hr) ? Failed(hr) : S_OK;
}

HRESULT AviMux::Failed(HRESULT hr)
{
    failed_ = true;
    // Tells the graph only about failures that did not come from downstream, so one error is not
    // announced twice.
    if (!output_->DownstreamFailed())
        NotifyError(hr);
    return hr;
}

} // namespace dshow
