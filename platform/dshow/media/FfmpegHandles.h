#pragma once
// Owning holders for the FFmpeg objects the media engines use, so no code path frees by hand,
// and the mapping of FFmpeg's error codes to HRESULT.
#include <memory>

#include "winapi/WinTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace dshow {

struct AvFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct AvCodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AvBufferDeleter {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
// Output contexts only: the I/O context is owned separately (custom I/O).
struct AvOutputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct AvInputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// Frees the buffer FFmpeg may have reallocated together with the context.
struct AvIoContextDeleter {
    void operator()(AVIOContext* context) const
    {
        if (context)
            av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvBufferPtr = std::unique_ptr<AVBufferRef, AvBufferDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using AvOutputFormatPtr = std::unique_ptr<AVFormatContext, AvOutputFormatDeleter>;
using AvInputFormatPtr = std::unique_ptr<AVFormatContext, AvInputFormatDeleter>;
using AvIoContextPtr = std::unique_ptr<AVIOContext, AvIoContextDeleter>;

// FFmpeg reports system errors as negative errno values; those keep their meaning, the
// rest (invalid data, missing codec, ...) become E_FAIL or E_OUTOFMEMORY.
inline HRESULT HResultFromAvError(int averror)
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

}  // namespace dshow
