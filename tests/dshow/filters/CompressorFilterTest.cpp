// What the compressors share: a refusal downstream of one ends the stream once, with the
// error of the filter that refused.
#include "dshow/Registration.h"
#include "dshow/core/DShow.h"
#include "dshow/core/PcmMediaTypes.h"
#include "dshow/core/support/GraphAborts.h"
#include "dshow/core/support/SilentRefuser.h"
#include "dshow/core/support/TestSink.h"
#include "dshow/core/support/TestSource.h"
#include "dshow/filters/AudioCompressor.h"

#include <gtest/gtest.h>

using namespace dshow;
using namespace dshow::test;
using namespace std::chrono_literals;

namespace {

ComPtr<AudioCompressor> MuLawCompressor()
{
    for (const AudioEncoderInfo& encoder : AvailableAudioEncoders())
        if (encoder.codec == AudioCodec::MuLaw) {
            ComPtr<IBaseFilter> filter;
            EXPECT_EQ(CreateAudioCompressor(encoder, IID_IBaseFilter, filter.PutVoid()), S_OK);
            return ComPtr<AudioCompressor>(static_cast<AudioCompressor*>(filter.Get()));
        }
    return {};
}

// A microphone whose buffers give the µ-law coder ten packets each, or one, into a receiver
// that refuses them: either reporting its error itself (a refusal among the packets one
// buffer gave) or without a word (a refusal of a buffer's last packet). Either way the
// application learns of it once, with the receiver's error.
TEST(CompressorFilter, ARefusalDownstreamReachesTheApplicationOnceWithItsError)
{
    struct Case {
        const char* name;
        LONG packetsPerBuffer;
        bool receiverReports;
    };
    for (const Case c : {Case{"refused among ten packets, reported", 10, true},
                         Case{"a buffer's only packet refused, untold", 1, false}}) {
        SCOPED_TRACE(c.name);
        RegisterClasses();
        ComPtr<AudioCompressor> compressor = MuLawCompressor();
        ASSERT_TRUE(compressor);
        // 44.1 kHz stereo, the coder's choice; it packs 1024 samples (4096 bytes) a packet.
        MediaType pcm = PcmMediaType(PcmMode{44100, 16, 2});
        pcm->lSampleSize = 4096 * c.packetsPerBuffer;
        auto source = MakeComObject<TestSource>(std::vector<MediaType>{pcm}, 20ms);
        AM_MEDIA_TYPE* coded = nullptr;
        ASSERT_EQ(compressor->GetFormat(&coded), S_OK);
        auto reporting = MakeComObject<TestSink>(std::vector<MediaType>{MediaType(*coded)});
        DeleteMediaTypeRecord(coded);
        reporting->FailReceives(VFW_E_RUNTIME_ERROR);
        auto silent = MakeComObject<SilentRefuser>(VFW_E_RUNTIME_ERROR, 2);
        IBaseFilter* receiver = c.receiverReports ? static_cast<IBaseFilter*>(reporting.Get()) : silent.Get();
        InputPin& receiverInput = c.receiverReports ? reporting->Input() : silent->Input();

        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(source.Get(), u"Microphone"), S_OK);
        ASSERT_EQ(graph->AddFilter(compressor.Get(), u"Compressor"), S_OK);
        ASSERT_EQ(graph->AddFilter(receiver, u"Receiver"), S_OK);
        ASSERT_EQ(graph->ConnectDirect(&source->Out(), &compressor->Input(), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(&compressor->Output(), &receiverInput, nullptr), S_OK);
        ComPtr<IMediaControl> control = graph.As<IMediaControl>();
        ComPtr<IMediaEventEx> events = graph.As<IMediaEventEx>();

        EXPECT_EQ(AbortsOfARun(control.Get(), events.Get()), std::vector<LONG>{VFW_E_RUNTIME_ERROR});
    }
}

} // namespace
