// The AVI multiplexer (CLSID_AviDest): video and audio inputs, one MEDIATYPE_Stream
// output whose samples are positioned writes (the sample's start time is the file
// offset) for the File Writer.
//
// Inputs appear as they are connected, so there is always one free input. Each input
// offers IAMStreamControl. Nothing is written until the first sample passes stream
// control: a capture held back by StopAt leaves no file. That sample's time is the
// start of the file; every stream keeps its capture times relative to it.
//
// Each input queues what passes stream control, and multiplexing and writing run on the
// queues' worker threads, never on a device's thread: a slow disk costs queue space, not
// frames. Ending the file closes every stream's input at once (the compressor's, for a
// compressed stream) and writes what was taken before the indexes, waiting a bounded time
// for it: what a slow coder or disk has not taken by then is dropped and counted.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/filters/AviMuxFinalizer.h"
#include "dshow/media/avi/AviWriter.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace dshow {

class AviMuxInputPin;
class AviMuxOutputPin;

class AviMux final : public BaseFilter, public IConfigAviMux {
public:
    AviMux();

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return BaseFilter::AddRef(); }
    ULONG Release() override { return BaseFilter::Release(); }

    // IConfigAviMux. The master stream is -1 or the index of an input (0-based).
    HRESULT SetMasterStream(LONG master) override;
    HRESULT GetMasterStream(LONG* master) override;
    HRESULT SetOutputCompatibilityIndex(BOOL oldIndex) override;
    HRESULT GetOutputCompatibilityIndex(BOOL* oldIndex) override;

    // For the pins.
    HRESULT Multiplex(AviMuxInputPin& pin, IMediaSample* sample);
    void InputConnected();
    HRESULT FinishFile();

    static constexpr LONG kMaxInputs = 64;
    // How long ending the file waits for the coders, and then for the file writing, to take
    // what the streams took in; the rest is dropped and counted. The graph stops on the
    // window thread, so stopping never waits for a backlog.
    static constexpr std::chrono::seconds kMostTimeToDrain{1};

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT OnStart() override;
    void OnStop() override;

private:
    // A connected input and the compressor feeding it, if any.
    struct RunStream {
        AviMuxInputPin* input;
        ComPtr<IEncoderDrain> encoder;
    };

    HRESULT BeginFile(REFERENCE_TIME origin);
    // Closes every stream's way in at once, then waits until what was taken has been coded
    // and written, each for at most kMostTimeToDrain: what still waits then is dropped and
    // counted.
    void WriteWhatWasTaken();
    // The first failure ends the file; downstream failures were reported by the writer.
    HRESULT Failed(HRESULT hr);

    // The connected inputs and the compressors feeding them, taken when a run starts:
    // connections cannot change until it stops, and streaming threads then need not take
    // the filter's control lock (which state changes hold while they wait for them).
    void TakeRunStreams();

    AviMuxOutputPin* output_;
    std::mutex lock_; // guards the writer, the run's streams and stream numbers; taken on streaming threads
    std::vector<RunStream> streams_;
    std::unique_ptr<AviWriter> writer_;
    bool begun_ = false;
    bool failed_ = false;
    REFERENCE_TIME origin_ = 0;
    LONG master_ = -1;
    bool compatibilityIndex_ = false;
};

} // namespace dshow
