#pragma once
// Owning holders for the FFmpeg objects of the file and audio engines, and the mapping of
// FFmpeg's error codes to HRESULT.
#include <memory>

#include "winapi/WinTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace dshow::ff {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
// Output contexts only: the I/O context is owned separately (custom I/O).
struct OutputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct InputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// Frees the buffer FFmpeg may have reallocated together with the context.
struct IoContextDeleter {
    void operator()(AVIOContext* context) const
    {
        if (context)
            av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

// FFmpeg reports system errors as negative errno values; those keep their meaning, the
// rest (invalid data, missing codec, ...) become E_FAIL or E_OUTOFMEMORY.
inline HRESULT ToHResult(int averror)
{
    if (averror >= 0)
        return S_OK;
    if (averror == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    if (averror == AVERROR(EINVAL))
        return E_INVALIDARG;
    const int posix = AVUNERROR(averror);
    if (posix > 0 && posix < 4096)
        return HRESULT_FROM_ERRNO(posix);
    return E_FAIL;
}

}  // namespace dshow::ff
