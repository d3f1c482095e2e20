#pragma once
// Multiplexes video and audio into an AVI file through libavformat's AVI muxer (OpenDML
// past 1 GiB), sending every byte as a positioned write to a PositionedSink.
//
// Frames keep their capture times: video times are placed on the grid of the stream's
// nominal frame interval and a missing slot becomes a zero-length index entry, so playback
// stays in step with the audio; gaps in PCM-like audio are filled with silence, and at the
// end streams that stopped a moment apart are carried to a common end the same ways. While the
// capture runs, every frame is handed to the sink before the write call returns, and the
// header's sizes and counters are refreshed periodically, so a file whose capture was
// killed still reads to its last frame.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dshow/media/avi/AviHeaderLayout.h"
#include "dshow/media/avi/AviStreamFormats.h"
#include "dshow/media/avi/PositionedSink.h"
#include "dshow/media/FfmpegHandles.h"

namespace dshow {

struct AviStreamStats {
    std::uint64_t frames = 0;       // video frames or audio packets handed in
    std::uint64_t emptyEntries = 0; // video slots written empty to keep the timing
    std::uint64_t bytes = 0;        // payload bytes, including audio silence fill
};

class AviWriter {
public:
    // Media times are in 100 ns units from the start of the capture. The header's counters
    // are brought up to date whenever this much media time has passed since they last were.
    static constexpr std::int64_t kRefreshInterval = 5'000'000;

    explicit AviWriter(PositionedSink& sink);
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Streams are added before Begin; the index is the AVI stream number.
    HRESULT AddVideoStream(const AviVideoFormat& format, int& index);
    HRESULT AddAudioStream(const AviAudioFormat& format, int& index);

    // -1 (no master) or an added stream. libavformat derives every stream's rate from its
    // own format, so the value is kept for the caller only.
    HRESULT SetMasterStream(int index);
    int MasterStream() const { return masterStream_; }
    // Whether an AVI 1.0 'idx1' index is wanted besides the OpenDML one. libavformat always
    // writes 'idx1' for the first RIFF (and 'indx'/'ix##' for all), so both answers give a
    // file that old and new readers index; the setting is kept for the caller.
    void SetCompatibilityIndex(bool enabled) { compatibilityIndex_ = enabled; }
    bool CompatibilityIndex() const { return compatibilityIndex_; }

    HRESULT Begin();
    HRESULT WriteVideoFrame(int stream, std::span<const std::uint8_t> data, std::int64_t time, bool keyFrame);
    // PCM-like data may be any whole number of blocks; compressed audio one packet per call.
    HRESULT WriteAudio(int stream, std::span<const std::uint8_t> data, std::int64_t time);
    // Writes the indexes and the final header. Also run by the destructor if needed.
    HRESULT Finish();

    const AviStreamStats& Stats(int stream) const;
    // The first failure the sink or the muxer reported; later writes are refused with it.
    HRESULT LastError() const { return error_; }

private:
    struct Stream;
    static int WriteCallback(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekCallback(void* opaque, std::int64_t offset, int whence);

    HRESULT Fail(HRESULT error);
    HRESULT CheckWritable(int stream, bool video) const;
    HRESULT WritePacket(Stream& stream, std::span<const std::uint8_t> data, std::int64_t timestamp, bool keyFrame);
    HRESULT FillVideoGap(Stream& stream, std::int64_t slot);
    HRESULT FillAudioGap(Stream& stream, std::int64_t time);
    HRESULT WriteSilence(Stream& stream, std::int64_t samples);
    // Where the stream ends so far, in 100 ns units.
    static std::int64_t EndOf(const Stream& stream);
    // Streams stop a moment apart (the last picture's duration, sound read in blocks,
    // frames dropped at the end): each one that stopped short of the longest, by at most a
    // second, is carried to its end, video with empty slots (players hold the last picture)
    // and PCM with silence, so that players find the streams ending together.
    HRESULT EndStreamsTogether();
    HRESULT AfterPacket(std::int64_t time);
    HRESULT RefreshHeader();
    void SealAfterFailure(std::uint64_t wholeEnd);
    void NoteRiffClose(std::uint64_t offset, std::span<const std::uint8_t> data);

    PositionedSink& sink_;
    AvPacketPtr packet_;  // reused for every write
    AvOutputFormatPtr format_;
    AvIoContextPtr io_;
    std::vector<Stream> streams_;
    int masterStream_ = -1;
    bool compatibilityIndex_ = true;
    std::int64_t lastRefresh_ = 0;
    bool begun_ = false;
    bool finished_ = false;
    HRESULT error_ = S_OK;

    // Write position of the I/O context and the furthest byte written.
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;
    // Header bytes as written by Begin, kept until the layout has been parsed.
    std::vector<std::uint8_t> headerCopy_;
    bool recordingHeader_ = false;
    AviHeaderLayout layout_;
    // The RIFF being filled: its start, and the size field of its 'movi' list.
    std::uint64_t riffStart_ = 0;
    std::uint64_t moviSizeOffset_ = 0;
    bool expectRiffClose_ = false;
};

}  // namespace dshow
