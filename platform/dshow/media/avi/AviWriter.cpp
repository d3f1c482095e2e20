/*
 * Turns timed frames and audio blocks into packets for libavformat's AVI muxer and passes the
 * muxer's output to the sink at explicit offsets. Streams are added first, then Begin writes the
 * header and parses a copy of it for the offsets of its counters; the write calls follow, and
 * Finish evens out the stream ends and writes the trailer. Packets go through WritePacket, and the
 * muxer's bytes come back through WriteCallback, which tracks position_ and end_. RefreshHeader
 * patches sizes straight into the sink from those and the stream counters. The first error stays
 * in error_ and blocks further writes.
 */
#include "dshow/media/avi/AviWriter.h"

#include <algorithm>
#include <cstring>

#include "dshow/media/avi/AviCodecMapping.h"
#include "dshow/media/avi/RiffBytes.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace dshow {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
// Audio arriving later than this after the end of what was written counts as a gap.
constexpr std::int64_t kAudioGapTolerance = 200'000;
// The most a stream that ended first is carried on at the end of the file. One that ended
// longer before the other (a microphone lost mid-way) stays shorter: players handle that,
// and padding it would make the stop write for as long as the capture went on without it.
constexpr std::int64_t kLongestEndingTail = 10'000'000;

void PutLe32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Per-stream state, held in streams_ in the order of the Add calls, which is also the AVStream
// order. indexEntries counts every packet written, including empty slots and silence, whereas
// stats.frames counts only what the caller handed in.
struct AviWriter::Stream {
    bool video = false;
    AviAudioFormat audio;
    AVStream* avStream = nullptr;
    AudioCodingTraits audioTraits;
    std::int64_t nextSlot = 0;         // video: next free slot of the frame grid
    std::int64_t samplesWritten = 0;   // audio: per channel, including silence fill
    std::uint64_t indexEntries = 0;
    std::uint64_t audioBytes = 0;
    AviStreamStats stats;
};

// A constructor cannot return an HRESULT, so a failed allocation leaves a null handle that the Add
// calls, Begin or WritePacket report as E_OUTOFMEMORY.
AviWriter::AviWriter(PositionedSink& sink) : sink_(sink), packet_(av_packet_alloc())
{
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, "avi", nullptr) >= 0)
        format_.reset(context);
}

// Finish still writes through sink_, so the sink must outlive the writer. Its result is lost here;
// callers who need it call Finish themselves.
AviWriter::~AviWriter()
{
    if (begun_ && !finished_)
        Finish();
}

HRESULT AviWriter::AddVideoStream(const AviVideoFormat& format, int& index)
{
    if (!format_)
        return E_OUTOFMEMORY;
    if (begun_)
        return E_UNEXPECTED;
    const auto coding = VideoCodingFor(format);
    if (!coding || format.width <= 0 || format.height == 0 || format.frameInterval <= 0)
        return E_INVALIDARG;
    AVStream* avStream = avformat_new_stream(format_.get(), nullptr);
    if (!avStream)
        return E_OUTOFMEMORY;
    AVCodecParameters* par = avStream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = coding->codecId;
    par->codec_tag = coding->tag;
    par->format = coding->pixelFormat;
    par->bits_per_coded_sample = format.bitCount;
    par->width = format.width;
    par->height = std::abs(format.height);
    if (!format.extradata.empty()) {
        // libavformat frees extradata together with the stream, so it must come from av_malloc's
        // family, and FFmpeg requires zeroed padding behind it.
        par->extradata = static_cast<std::uint8_t*>(av_mallocz(format.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return E_OUTOFMEMORY;
        std::memcpy(par->extradata, format.extradata.data(), format.extradata.size());
        par->extradata_size = static_cast<int>(format.extradata.size());
    }
    // One tick is one frame interval, which lets slot numbers serve as timestamps. An interval of
    // 400000 reduces to 1/25; 333333 stays 333333/10000000.
    av_reduce(&avStream->time_base.num, &avStream->time_base.den, format.frameInterval, 10'000'000, INT32_MAX);
    avStream->avg_frame_rate = av_inv_q(avStream->time_base);
    Stream stream;
    stream.video = true;
    stream.avStream = avStream;
    streams_.push_back(std::move(stream));
    index = static_cast<int>(streams_.size()) - 1;
    return S_OK;
}

HRESULT AviWriter::AddAudioStream(const AviAudioFormat& format, int& index)
{
    if (!format_)
        return E_OUTOFMEMORY;
    if (begun_)
        return E_UNEXPECTED;
    const auto traits = AudioCodingFor(format);
    // A zero blockAlign is accepted only for codings with one frame per packet; elsewhere it would
    // be the divisor of WriteAudio's whole-block check.
    if (!traits || format.channels == 0 || format.samplesPerSec == 0 ||
        (format.blockAlign == 0 && !traits->packetPerFrame))
        return E_INVALIDARG;
    AVStream* avStream = avformat_new_stream(format_.get(), nullptr);
    if (!avStream)
        return E_OUTOFMEMORY;
    AVCodecParameters* par = avStream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = traits->codecId;
    par->codec_tag = format.formatTag;
    par->sample_rate = static_cast<int>(format.samplesPerSec);
    av_channel_layout_default(&par->ch_layout, format.channels);
    par->bit_rate = std::int64_t{format.avgBytesPerSec} * 8;
    par->block_align = format.blockAlign;
    par->bits_per_coded_sample = format.bitsPerSample;
    par->frame_size = static_cast<int>(format.samplesPerBlock);
    if (!format.extradata.empty()) {
        par->extradata = static_cast<std::uint8_t*>(av_mallocz(format.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            return E_OUTOFMEMORY;
        std::memcpy(par->extradata, format.extradata.data(), format.extradata.size());
        par->extradata_size = static_cast<int>(format.extradata.size());
    }
    // Ticks are samples per channel, the unit of samplesWritten.
    avStream->time_base = {1, static_cast<int>(format.samplesPerSec)};
    Stream stream;
    stream.audio = format;
    stream.audioTraits = *traits;
    stream.avStream = avStream;
    streams_.push_back(std::move(stream));
    index = static_cast<int>(streams_.size()) - 1;
    return S_OK;
}

const AviStreamStats& AviWriter::Stats(int stream) const
{
    // A bad index, negative ones included, makes at() throw std::out_of_range. The reference
    // points into streams_, so adding another stream may invalidate it.
    return streams_.at(static_cast<std::size_t>(stream)).stats;
}

HRESULT AviWriter::SetMasterStream(int index)
{
    if (index < -1 || index >= static_cast<int>(streams_.size()))
        return E_INVALIDARG;
    masterStream_ = index;
    return S_OK;
}

HRESULT AviWriter::Begin()
{
    if (!format_)
        return E_OUTOFMEMORY;
    if (begun_ || streams_.empty())
        return E_UNEXPECTED;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return E_OUTOFMEMORY;
    // The context is write-only (no read callback) and keeps this as its opaque pointer, so the
    // writer must stay at its address while io_ exists.
    io_.reset(avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &WriteCallback, &SeekCallback));
    if (!io_) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    format_->pb = io_.get();
    // Tells libavformat that pb belongs to the caller and is not its to close.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVDictionary* options = nullptr;
    // Capture pins deliver bottom-up DIBs; store them as they are.
    av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    // From here to the flush below, WriteCallback also copies the output into headerCopy_. The
    // flush has to come before the flag is cleared, or header bytes still buffered would be
    // missing from the copy.
    recordingHeader_ = true;
    begun_ = true;
    int result = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    if (result >= 0)
        avio_flush(io_.get());
    recordingHeader_ = false;
    if (result < 0 || io_->error < 0) {
        // With finished_ set, the destructor skips Finish, and an explicit Finish just returns the
        // stored error.
        finished_ = true;  // nothing sensible to finalise
        return Fail(error_ != S_OK ? error_ : HResultFromAvError(result < 0 ? result : io_->error));
    }
    const auto layout = ParseAviHeaderLayout(headerCopy_);
    headerCopy_ = {};
    // RefreshHeader pairs streams_[i] with layout_.streams[i], so the counts must match.
    if (!layout || layout->streams.size() != streams_.size()) {
        finished_ = true;
        return Fail(E_FAIL);
    }
    layout_ = *layout;
    riffStart_ = 0;
    moviSizeOffset_ = layout_.moviSizeOffset;
    return S_OK;
}

HRESULT AviWriter::CheckWritable(int stream, bool video) const
{
    if (!begun_ || finished_)
        return E_UNEXPECTED;
    if (error_ != S_OK)
        return error_;
    if (stream < 0 || stream >= static_cast<int>(streams_.size()) || streams_[static_cast<std::size_t>(stream)].video != video)
        return E_INVALIDARG;
    return S_OK;
}

// AVI chunk sizes, and FFmpeg packet sizes, are well below 2 GiB.
constexpr std::size_t kMaxPacket = 1u << 30;

// Places the frame on the grid, fills the slots skipped before it, then writes it. At 25 fps a
// time of 1190000 gives 2.975 and so slot 3; if nextSlot is 1, slots 1 and 2 are written empty
// first. Negative times count as 0, and a frame whose slot is already taken moves to nextSlot, so
// slots strictly increase.
HRESULT AviWriter::WriteVideoFrame(int index, std::span<const std::uint8_t> data, std::int64_t time, bool keyFrame)
{
    if (HRESULT hr = CheckWritable(index, true); FAILED(hr))
        return hr;
    if (data.size() > kMaxPacket)
        return E_INVALIDARG;
    Stream& stream = streams_[static_cast<std::size_t>(index)];
    const AVRational tb = stream.avStream->time_base;
    // Nearest slot of the frame grid; a frame early by jitter still takes the next free one.
    const std::int64_t slot = std::max<std::int64_t>(
        stream.nextSlot, av_rescale_rnd(std::max<std::int64_t>(time, 0), tb.den, std::int64_t{tb.num} * 10'000'000,
                                        AV_ROUND_NEAR_INF));
    if (HRESULT hr = FillVideoGap(stream, slot); FAILED(hr))
        return hr;
    if (HRESULT hr = WritePacket(stream, data, slot, keyFrame); FAILED(hr))
        return hr;
    stream.nextSlot = slot + 1;
    ++stream.stats.frames;
    stream.stats.bytes += data.size();
    return AfterPacket(time);
}

// Writes zero-length packets for the slots from nextSlot up to, but not including, slot. nextSlot
// itself is left alone: WriteVideoFrame advances it after the real frame, and at the end of the
// file no more frames follow.
HRESULT AviWriter::FillVideoGap(Stream& stream, std::int64_t slot)
{
    for (std::int64_t empty = stream.nextSlot; empty < slot; ++empty) {
        if (HRESULT hr = WritePacket(stream, {}, empty, false); FAILED(hr))
            return hr;
        ++stream.stats.emptyEntries;
    }
    return S_OK;
}

HRESULT AviWriter::WriteAudio(int index, std::span<const std::uint8_t> data, std::int64_t time)
{
    if (HRESULT hr = CheckWritable(index, false); FAILED(hr))
        return hr;
    if (data.size() > kMaxPacket)
        return E_INVALIDARG;
    Stream& stream = streams_[static_cast<std::size_t>(index)];
    const AviAudioFormat& format = stream.audio;
    if (stream.audioTraits.pcmLike && data.size() % format.blockAlign != 0)
        return E_INVALIDARG;
    // Only PCM-like data can be padded with a constant byte; compressed packets are written one
    // after the other whatever their time.
    if (stream.audioTraits.pcmLike)
        if (HRESULT hr = FillAudioGap(stream, time); FAILED(hr))
            return hr;
    if (HRESULT hr = WritePacket(stream, data, stream.samplesWritten, true); FAILED(hr))
        return hr;
    // Advanced only after a successful write, because the old value was this packet's timestamp
    // and the new one is where the next packet starts.
    stream.samplesWritten += SamplesInPacket(format, stream.audioTraits, data.size());
    ++stream.stats.frames;
    stream.stats.bytes += data.size();
    return AfterPacket(time);
}

// Compares the packet's time with the end of the samples written so far. At 44100 Hz with 44100
// samples written, the expected time is 10000000; a packet at 10500000 is 500000 late and gets
// 2205 samples of silence before it. Audio that comes early gives a negative difference and is
// simply appended.
HRESULT AviWriter::FillAudioGap(Stream& stream, std::int64_t time)
{
    const std::int64_t expected = EndOf(stream);
    if (time - expected <= kAudioGapTolerance)
        return S_OK;
    return WriteSilence(stream, av_rescale(time - expected, stream.audio.samplesPerSec, 10'000'000));
}

// Advances samplesWritten chunk by chunk, so each chunk's timestamp follows the last. Zero or
// negative counts write nothing. The fill byte depends on the coding, since silence is not zero
// everywhere: unsigned 8-bit PCM rests at 0x80.
HRESULT AviWriter::WriteSilence(Stream& stream, std::int64_t missing)
{
    const AviAudioFormat& format = stream.audio;
    // Written a second at a time, so a long stall needs no large buffer.
    const std::vector<std::uint8_t> silence(std::size_t{format.samplesPerSec} * format.blockAlign,
                                            stream.audioTraits.silence);
    while (missing > 0) {
        const std::int64_t samples = std::min<std::int64_t>(missing, format.samplesPerSec);
        const auto bytes = std::span(silence).first(static_cast<std::size_t>(samples) * format.blockAlign);
        if (HRESULT hr = WritePacket(stream, bytes, stream.samplesWritten, true); FAILED(hr))
            return hr;
        stream.samplesWritten += samples;
        stream.stats.bytes += bytes.size();
        missing -= samples;
    }
    return S_OK;
}

HRESULT AviWriter::WritePacket(Stream& stream, std::span<const std::uint8_t> data, std::int64_t timestamp,
                               bool keyFrame)
{
    if (!packet_)
        return E_OUTOFMEMORY;
    // The one packet of the writer only points at the caller's data; resetting it frees nothing.
    av_packet_unref(packet_.get());
    AVPacket* packet = packet_.get();
    // Not owned; the muxer only reads it. An empty entry still points somewhere: the muxer
    // would give a packet without data a buffer of its own.
    static constexpr std::uint8_t kNoData[1] = {};
    packet->data = const_cast<std::uint8_t*>(data.empty() ? kNoData : data.data());
    // The callers' kMaxPacket check keeps this conversion within int.
    packet->size = static_cast<int>(data.size());
    packet->stream_index = stream.avStream->index;
    const AVRational source = stream.video ? stream.avStream->time_base : AVRational{1, static_cast<int>(stream.audio.samplesPerSec)};
    // avformat_write_header may replace a stream's time base, so audio sample counts are converted
    // to the current one. If it has become 1152/44100, sample 2304 turns into timestamp 2.
    packet->pts = packet->dts = av_rescale_q(timestamp, source, stream.avStream->time_base);
    if (keyFrame)
        packet->flags |= AV_PKT_FLAG_KEY;
    // Everything before this packet is whole; a failed write leaves the file ending there.
    const std::uint64_t wholeEnd = end_;
    // av_write_frame does not queue for interleaving: chunks land in the file in call order, and
    // the caller's data need only live until this returns.
    const int result = av_write_frame(format_.get(), packet);
    if (result >= 0)
        avio_flush(io_.get());
    if (result < 0 || io_->error < 0) {
        // WriteCallback can tell libavformat no more than EIO, so the sink's own HRESULT in error_
        // takes precedence over the translated code. Fail runs before sealing, so an error while
        // patching cannot replace the original one.
        const HRESULT hr = Fail(error_ != S_OK ? error_ : HResultFromAvError(result < 0 ? result : io_->error));
        SealAfterFailure(wholeEnd);
        return hr;
    }
    ++stream.indexEntries;
    if (!stream.video)
        stream.audioBytes += data.size();
    return S_OK;
}

// Flushes, then refreshes the header once kRefreshInterval has passed. All streams share
// lastRefresh_: after a refresh at 5000000, an audio packet timed 4900000 gives a negative
// difference and triggers nothing.
HRESULT AviWriter::AfterPacket(std::int64_t time)
{
    // Each frame reaches the sink before the call returns: nothing waits in a buffer to be
    // lost when the process dies.
    avio_flush(io_.get());
    if (io_->error < 0)
        return Fail(error_ != S_OK ? error_ : HResultFromAvError(io_->error));
    if (time - lastRefresh_ < kRefreshInterval)
        return S_OK;
    lastRefresh_ = time;
    return RefreshHeader();
}

void AviWriter::SealAfterFailure(std::uint64_t wholeEnd)
{
    // The header is patched in place, which needs no new disk space: the sizes and
    // counters then cover the whole packets only, and readers stop before the torn one.
    if (finished_)
        return;
    end_ = wholeEnd;
    RefreshHeader();
}

// Patches go straight to the sink at absolute offsets, bypassing the muxer's I/O context, so
// position_ and end_ do not move and the muxer carries on where it was. The first failed patch
// ends the call. Values beyond 32 bits are clamped rather than wrapped.
HRESULT AviWriter::RefreshHeader()
{
    std::uint8_t value[4];
    auto patch = [&](std::uint64_t offset, std::uint64_t number) {
        PutLe32(value, static_cast<std::uint32_t>(std::min<std::uint64_t>(number, UINT32_MAX)));
        return sink_.WriteAt(offset, value);
    };
    std::uint64_t videoEntries = 0;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        const Stream& stream = streams_[i];
        const AviStreamHeaderFields& fields = layout_.streams[i];
        // A stream with a sample size counts its length in samples, others in chunks: 176400 audio
        // bytes at sample size 4 give 44100.
        const std::uint64_t length = fields.sampleSize != 0 ? stream.audioBytes / fields.sampleSize : stream.indexEntries;
        if (stream.video)
            videoEntries = std::max(videoEntries, stream.indexEntries);
        if (HRESULT hr = patch(fields.lengthOffset, length); FAILED(hr))
            return Fail(hr);
    }
    HRESULT hr = S_OK;
    // The 'avih' count describes the first RIFF only, so it is frozen once a further RIFF has
    // begun; the 'dmlh' count below goes on covering the whole file.
    if (riffStart_ == 0)
        hr = patch(layout_.mainFramesOffset, videoEntries);
    if (SUCCEEDED(hr) && layout_.odmlFramesOffset)
        hr = patch(*layout_.odmlFramesOffset, videoEntries);
    // A chunk size counts the bytes behind its own size field. With that field at 5000 and end_ at
    // 105004, 'movi' gets 100000, and a RIFF starting at 0 gets 104996.
    if (SUCCEEDED(hr))
        hr = patch(moviSizeOffset_ , end_ - (moviSizeOffset_ + 4));
    if (SUCCEEDED(hr))
        hr = patch(riffStart_ + 4, end_ - (riffStart_ + 8));
    return SUCCEEDED(hr) ? S_OK : Fail(hr);
}

// For video this reverses the slot calculation: at 25 fps a nextSlot of 50 ends at 20000000. Audio
// ends where its written samples do, silence included.
std::int64_t AviWriter::EndOf(const Stream& stream)
{
    if (stream.video) {
        const AVRational tb = stream.avStream->time_base;
        return av_rescale(stream.nextSlot, std::int64_t{tb.num} * 10'000'000, tb.den);
    }
    return av_rescale(stream.samplesWritten, 10'000'000, stream.audio.samplesPerSec);
}

HRESULT AviWriter::EndStreamsTogether()
{
    std::int64_t end = 0;
    // A stream that never got a packet neither sets the common end nor is padded to it.
    for (const Stream& stream : streams_)
        if (stream.indexEntries > 0)
            end = std::max(end, EndOf(stream));
    for (Stream& stream : streams_) {
        if (stream.indexEntries == 0 || end - EndOf(stream) > kLongestEndingTail)
            continue;
        HRESULT hr = S_OK;
        if (stream.video) {
            const AVRational tb = stream.avStream->time_base;
            // If sound ends at 10200000 and 25 fps video has nextSlot 24, the end falls on 25.5
            // and rounds up to 26, so slots 24 and 25 are written empty.
            hr = FillVideoGap(stream, av_rescale_rnd(end, tb.den, std::int64_t{tb.num} * 10'000'000, AV_ROUND_NEAR_INF));
        } else if (stream.audioTraits.pcmLike) {
            hr = WriteSilence(stream, av_rescale(end - EndOf(stream), stream.audio.samplesPerSec, 10'000'000));
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Repeated calls do no work and return the first error, or S_OK. The streams are evened out before
// finished_ is set because that can still start a new RIFF, which NoteRiffClose has to follow.
HRESULT AviWriter::Finish()
{
    if (!begun_ || finished_)
        return begun_ ? error_ : E_UNEXPECTED;
    if (error_ == S_OK)
        EndStreamsTogether(); // a failure is kept in error_ and reported below
    // Set before the trailer, which fills in the last RIFF's size at the very offset NoteRiffClose
    // watches; otherwise that write would pass for the start of another RIFF.
    finished_ = true;
    const int result = av_write_trailer(format_.get());
    avio_flush(io_.get());
    if (error_ != S_OK)
        return error_;
    if (result < 0 || io_->error < 0)
        return Fail(HResultFromAvError(result < 0 ? result : io_->error));
    return S_OK;
}

// Keeps the first error and returns it, so later failures caused by it do not hide the cause.
HRESULT AviWriter::Fail(HRESULT error)
{
    if (error_ == S_OK)
        error_ = error;
    return error_;
}

void AviWriter::NoteRiffClose(std::uint64_t offset, std::span<const std::uint8_t> data)
{
    // The muxer closes a full RIFF by writing its size and continues with a new 'AVIX' RIFF
    // right behind it, whose 'movi' size field sits 16 bytes in.
    if (finished_ || offset != riffStart_ + 4 || data.size() != 4)
        return;
    const std::uint32_t size = riff::ReadLe32(data, 0);
    riffStart_ = riffStart_ + 8 + riff::PaddedChunkSize(size);
    // The 16 bytes are 'RIFF', its size, 'AVIX' and 'LIST'. If the RIFF at 0 closes with size
    // 1000000, the next starts at 1000008 and its 'movi' size field is at 1000024.
    moviSizeOffset_ = riffStart_ + 16;
}

// Receives the muxer's flushed output and writes it at position_. On failure position_ and end_
// stay as they were, so end_ never covers a write the sink refused.
int AviWriter::WriteCallback(void* opaque, std::uint8_t* buffer, int size)
{
    auto& self = *static_cast<AviWriter*>(opaque);
    const std::span<const std::uint8_t> data(buffer, static_cast<std::size_t>(size));
    if (self.recordingHeader_) {
        // The muxer may seek back to fill in sizes while writing the header, so the copy only
        // grows and earlier bytes are overwritten in place.
        if (self.headerCopy_.size() < self.position_ + data.size())
            self.headerCopy_.resize(self.position_ + data.size());
        std::copy(data.begin(), data.end(), self.headerCopy_.begin() + static_cast<std::ptrdiff_t>(self.position_));
    } else {
        self.NoteRiffClose(self.position_, data);
    }
    const HRESULT hr = self.sink_.WriteAt(self.position_, data);
    if (FAILED(hr)) {
        self.Fail(hr);
        return AVERROR(EIO);
    }
    self.position_ += data.size();
    // Seeking back to patch a size must not shrink the known end, hence the maximum.
    self.end_ = std::max(self.end_, self.position_);
    return size;
}

// Only moves position_; the sink sees no seek, since each write carries its offset. AVSEEK_SIZE is
// a query that returns the furthest byte written and leaves the position alone.
std::int64_t AviWriter::SeekCallback(void* opaque, std::int64_t offset, int whence)
{
    auto& self = *static_cast<AviWriter*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return static_cast<std::int64_t>(self.end_);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += static_cast<std::int64_t>(self.position_);
        break;
    case SEEK_END:
        offset += static_cast<std::int64_t>(self.end_);
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    self.position_ = static_cast<std::uint64_t>(offset);
    return offset;
}

}  // namespace dshow
