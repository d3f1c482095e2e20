// The configuration's text and stream forms: exact texts, reading rules and round trips.
#include "vcap/GraphConfig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The text form writes a GUID's bytes as they lie in memory, so this one reads
// 5955593200001000800000AA00389B71 there: the first field, 32595559, comes out low byte first.
constexpr GUID kYuy2 = MakeGuid("32595559-0000-0010-8000-00AA00389B71");
constexpr GUID kPcm = MakeGuid("00000001-0000-0010-8000-00AA00389B71");

// A flag has an item only while it is off, which is why seven of them stand here with 0;
// WantAudioPreview has none. The order of the items is part of the expected text, since the tests
// compare whole strings.
constexpr char kClearedText[] =
    "WantBitmaps=0,WantCapture=0,WantPreview=0,WantDVAudio=0,WantAudio=0,DoPreallocFile=0,UseTempFile=0,"
    "PreallocFileSize=0,TempCaptureFileName=captemp.avi,CaptureFileName=capture.avi,DVResolution=1,PixelFormat=6,"
    "VCapSource=,ACapSource=,AComp=,VComp=,ACapModeMediaSubType=00000000000000000000000000000000,"
    "ACapModeSampleRate=0,ACapModeAvgSampleRate=0,ACapModeSampleSize=0,ACapModeChannels=0,"
    "VCapModeMediaSubType=00000000000000000000000000000000,VCapModeWidth=0,VCapModeHeight=0,VCapModeBits=0,"
    "VCompState=";

// Everything the text form carries, set to values that differ from the defaults.
void Fill(TGraphConfig& c)
{
    // The blank, the comma and the quotes force the item to be quoted, and the second = shows that
    // only the first one divides key from value.
    c.VCapSource = "USB Camera, \"front\" = left";
    c.ACapSource = "Built-in Audio Analog Stereo";
    c.VComp = "H.264 Compressor";
    // The first letter is not ASCII, so the round trip also covers bytes above 0x7F.
    c.AComp = "µ-law";
    c.ACapMode.MediaSubType = kPcm;
    c.ACapMode.SampleRate = 44100;
    c.ACapMode.SampleSize = 16;
    c.ACapMode.Channels = 2;
    // The value fits the other three: 44100 samples times 2 channels times 2 bytes is 176400.
    c.ACapMode.AvgSampleRate = 176400;
    c.VCapMode.MediaSubType = kYuy2;
    c.VCapMode.Width = 640;
    c.VCapMode.Height = 480;
    // A negative number, so that the sign has to survive too.
    c.VCapMode.Bits = -16;
    // The explicit length 4 is needed: built from the literal alone, the string would end before
    // the zero byte and hold one byte. In the text the state reads 0100FF7F.
    c.VCompState = std::string("\x01\x00\xff\x7f", 4);
    // Flags that are on leave no item in the text, so these come back only through the rule that a
    // missing flag reads as on.
    c.WantCapture = c.WantPreview = c.WantBitmaps = c.WantAudio = c.WantDVAudio = true;
    // The one flag set to off. Reading turns a missing flag on, so this value is the one that
    // would be lost if its item were not written.
    c.WantAudioPreview = false;
    c.PixelFormat = pf32bit;
    c.DVResolution = dvrQuater;
    c.CaptureFileName = "/home/me/My Videos/take 1.avi";
    c.UseTempFile = true;
    c.TempCaptureFileName = "/tmp/cap,temp.avi";
    c.DoPreallocFile = true;
    // The largest size the reader accepts, 2^31 - 1; one more no longer fits 32-bit signed and
    // reads as 0.
    c.PreallocFileSize = 2147483647;
}

// Gives the text of a freshly filled configuration, against which a failed restore can show that
// it changed nothing.
std::string FilledText()
{
    TGraphConfig c;
    Fill(c);
    return c.SaveGraph();
}

TEST(GraphConfig, ClearedConfigurationWritesTheKnownText)
{
    TGraphConfig config;
    EXPECT_EQ(config.SaveGraph(), kClearedText);

    TGraphConfig read;
    // Filling first matters: a field that the restore passed over would keep its filled value and
    // show up in the text saved next.
    Fill(read);
    read.RestoreGraph(kClearedText);
    EXPECT_EQ(read.SaveGraph(), kClearedText);
    EXPECT_TRUE(read.VCompState.empty());
}

TEST(GraphConfig, QuotesItemsWithBlanksCommasAndQuotes)
{
    TGraphConfig config;
    // These three are switched on, so their items must vanish from the expected text below while
    // the other flags keep their 0.
    config.WantBitmaps = config.WantPreview = config.WantDVAudio = true;
    config.PreallocFileSize = 1;
    config.VCapSource = "USB Camera";
    const std::string text = config.SaveGraph();
    // The quotes enclose the whole item, key included, and not just the value. The other items
    // have no blank, comma or quote and stay bare.
    EXPECT_EQ(text.substr(0, text.find(",ACapModeSampleRate=")),
              "WantCapture=0,WantAudio=0,DoPreallocFile=0,UseTempFile=0,PreallocFileSize=1,"
              "TempCaptureFileName=captemp.avi,CaptureFileName=capture.avi,DVResolution=1,PixelFormat=6,"
              "\"VCapSource=USB Camera\",ACapSource=,AComp=,VComp=,"
              "ACapModeMediaSubType=00000000000000000000000000000000");
    EXPECT_EQ(text.substr(text.rfind(",VCapModeBits=")), ",VCapModeBits=0,VCompState=");

    // Each quote inside a quoted item is doubled, so a "b",c is written as "VCapSource=a ""b"",c"
    // and its comma does not end the item.
    config.VCapSource = "a \"b\",c";
    EXPECT_NE(config.SaveGraph().find(",\"VCapSource=a \"\"b\"\",c\","), std::string::npos);
}

TEST(GraphConfig, EverythingSurvivesTheTextForm)
{
    TGraphConfig original;
    Fill(original);
    TGraphConfig read;
    read.RestoreGraph(original.SaveGraph());
    // Equal texts alone would not reveal a field that is lost in writing, as both sides would lack
    // it; the fields are therefore also compared one by one.
    EXPECT_EQ(read.SaveGraph(), original.SaveGraph());
    EXPECT_EQ(read.VCapSource, original.VCapSource);
    EXPECT_EQ(read.AComp, original.AComp);
    EXPECT_EQ(read.CaptureFileName, original.CaptureFileName);
    EXPECT_EQ(read.TempCaptureFileName, original.TempCaptureFileName);
    EXPECT_EQ(read.VCompState, original.VCompState);
    EXPECT_EQ(read.VCapMode.MediaSubType, kYuy2);
    EXPECT_EQ(read.VCapMode.Bits, -16);
    EXPECT_EQ(read.ACapMode.AvgSampleRate, 176400);
    EXPECT_EQ(read.PreallocFileSize, 2147483647u);
    EXPECT_EQ(read.PixelFormat, pf32bit);
    EXPECT_EQ(read.DVResolution, dvrQuater);
    EXPECT_FALSE(read.WantAudioPreview);
    EXPECT_TRUE(read.UseTempFile);
}

TEST(GraphConfig, EmptyTextGivesEveryFlagOnAndTheDefaults)
{
    TGraphConfig config;
    // Without this the checks could pass on the values a new configuration starts with, instead of
    // on what the reading sets.
    Fill(config);
    // With no items at all each flag takes its reading default, on. That differs from a cleared
    // configuration, whose text has DoPreallocFile=0 and UseTempFile=0.
    config.RestoreGraph("");
    for (bool flag : {config.WantBitmaps, config.WantCapture, config.WantPreview, config.WantAudio,
                      config.WantAudioPreview, config.WantDVAudio, config.DoPreallocFile, config.UseTempFile})
        EXPECT_TRUE(flag);
    EXPECT_EQ(config.PreallocFileSize, 0u);
    EXPECT_EQ(config.CaptureFileName, "capture.avi");
    EXPECT_EQ(config.TempCaptureFileName, "captemp.avi");
    EXPECT_EQ(config.DVResolution, dvrFull);
    EXPECT_EQ(config.PixelFormat, pf24bit);
    EXPECT_EQ(config.VCapSource, "");
    EXPECT_EQ(config.VCapMode.MediaSubType, GUID{});
    EXPECT_EQ(config.VCapMode.Width, 0);
    EXPECT_EQ(config.ACapMode.SampleRate, 0);
    EXPECT_TRUE(config.VCompState.empty());
}

TEST(GraphConfig, ReadingRules)
{
    // One rule per row: the text to read, a check on the result and a phrase for the failure
    // message. Lambdas without captures convert to the plain function pointer. For the
    // enumerations the number is cut to its low 8 bits before the range check: 260 becomes 4,
    // which is dvrDC, while -1 becomes 255 and falls back to the default pf24bit.
    struct Case {
        const char* text;
        bool (*holds)(const TGraphConfig&);
        const char* what;
    } cases[] = {
        {"WantCapture=2", [](const TGraphConfig& c) { return c.WantCapture; }, "2 is on"},
        {"WantCapture=-1", [](const TGraphConfig& c) { return !c.WantCapture; }, "-1 is off"},
        {"WantCapture=yes", [](const TGraphConfig& c) { return c.WantCapture; }, "no number: default on"},
        {"wantcapture=0", [](const TGraphConfig& c) { return !c.WantCapture; }, "keys ignore case"},
        {"WantCapture=0,WantCapture=1", [](const TGraphConfig& c) { return !c.WantCapture; }, "first item counts"},
        {"WantCapture", [](const TGraphConfig& c) { return c.WantCapture; }, "an item without = never matches"},
        {"\"WantCapture= 0\"", [](const TGraphConfig& c) { return !c.WantCapture; }, "leading blank converts"},
        {"WantCapture= 0", [](const TGraphConfig& c) { return c.WantCapture; }, "bare: the blank ends the item"},
        {"\"WantCapture=0 \"", [](const TGraphConfig& c) { return c.WantCapture; }, "trailing blank does not"},
        {"DVResolution=7", [](const TGraphConfig& c) { return c.DVResolution == dvrFull; }, "beyond dvrDC"},
        {"DVResolution=260", [](const TGraphConfig& c) { return c.DVResolution == dvrDC; }, "low 8 bits"},
        {"DVResolution=0", [](const TGraphConfig& c) { return c.DVResolution == dvrDontWorry; }, "0 stays"},
        {"PixelFormat=-1", [](const TGraphConfig& c) { return c.PixelFormat == pf24bit; }, "255 is beyond"},
        {"PixelFormat=$8", [](const TGraphConfig& c) { return c.PixelFormat == pfCustom; }, "hexadecimal"},
        {"PreallocFileSize=2147483648", [](const TGraphConfig& c) { return c.PreallocFileSize == 0; },
         "does not fit 32-bit signed"},
        {"PreallocFileSize=0x10", [](const TGraphConfig& c) { return c.PreallocFileSize == 16; }, "0x prefix"},
        {"CaptureFileName=", [](const TGraphConfig& c) { return c.CaptureFileName == "capture.avi"; },
         "empty name"},
        {"VCapSource=USB Camera", [](const TGraphConfig& c) { return c.VCapSource == "USB"; },
         "a bare item ends at a blank"},
        {"VCapSource=a=b", [](const TGraphConfig& c) { return c.VCapSource == "a=b"; }, "only the first ="},
        {"VCapModeMediaSubType=5955593200001000800000aa00389b71",
         [](const TGraphConfig& c) { return c.VCapMode.MediaSubType == kYuy2; }, "lower-case GUID"},
        {"VCompState=0ABC", [](const TGraphConfig& c) { return c.VCompState == "\x0a\xbc"; }, "state bytes"},
    };
    for (const Case& c : cases) {
        // A new object for each row keeps one row's result from leaking into the next. It starts
        // with WantCapture off, so the rows that expect it on can pass only through the reading.
        TGraphConfig config;
        config.RestoreGraph(c.text);
        EXPECT_TRUE(c.holds(config)) << c.text << ": " << c.what;
    }
}

TEST(GraphConfig, ClearKeepsTheCompressorState)
{
    TGraphConfig config;
    Fill(config);
    // Clear leaves VCompState alone, so a caller who wants the fully cleared text has to empty the
    // state separately, as done below.
    config.Clear();
    EXPECT_EQ(config.VCompState, std::string("\x01\x00\xff\x7f", 4));
    config.VCompState.clear();
    EXPECT_EQ(config.SaveGraph(), kClearedText);
}

// A stream that takes at most `room` bytes in all.
class ShortStream : public TMemoryStream {
public:
    // The room is a total over all writes and not a limit for each: with 10, a 4-byte length
    // leaves 6 bytes for the text.
    explicit ShortStream(std::int32_t room) : room_(room) {}
    std::int32_t Write(const void* buffer, std::int32_t count) override
    {
        const std::int32_t taken = std::min(count, room_);
        room_ -= taken;
        // The count returned is that of the shortened write, which is how the caller can tell that
        // the stream is full. Once the room is used up, zero bytes are passed on.
        return TMemoryStream::Write(buffer, taken);
    }

private:
    std::int32_t room_;
};

// Writes the 4-byte prefix by hand, low byte first, so the tests can pair any length with any
// content, even a negative one.
void WriteLength(TStream& stream, std::int32_t length)
{
    unsigned char bytes[4];
    // Shifting the unsigned value gives the same bytes on any host. For -5 it is 0xFFFFFFFB,
    // written as FB FF FF FF.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(length) >> (8 * i));
    stream.Write(bytes, 4);
}

TEST(GraphConfig, StreamFormIsTheTextBehindItsLength)
{
    TGraphConfig original;
    Fill(original);
    TMemoryStream stream;
    ASSERT_TRUE(original.SaveGraphToStream(&stream));
    const std::string text = original.SaveGraph();
    ASSERT_EQ(stream.Size(), 4 + static_cast<std::int64_t>(text.size()));
    const auto* bytes = static_cast<const unsigned char*>(stream.Memory());
    // Puts the length together again from the lowest byte up, which checks the byte order as well
    // as the value.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, static_cast<int>(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 4, text.size()), text);

    // The stream stands at its end after writing; without going back the restore would find no
    // length to read.
    stream.SetPosition(0);
    TGraphConfig read;
    ASSERT_TRUE(read.RestoreGraphFromStream(&stream));
    EXPECT_EQ(read.SaveGraph(), text);

    EXPECT_FALSE(original.SaveGraphToStream(nullptr));
    EXPECT_FALSE(read.RestoreGraphFromStream(nullptr));
    // Three bytes cannot hold even the 4-byte length, so saving must give up before it reaches the
    // text.
    ShortStream full(3);
    EXPECT_FALSE(original.SaveGraphToStream(&full));
    EXPECT_EQ(full.Size(), 3) << "the text is not written after a short length";
    // Here the length fits and 6 bytes of text follow; the save still has to report failure.
    ShortStream part(10);
    EXPECT_FALSE(original.SaveGraphToStream(&part));
}

TEST(GraphConfig, ShortOrOddStreams)
{
    {
        TMemoryStream stream;
        // Only three of the four length bytes are there. Since no length can be read, the restore
        // fails before it touches the configuration.
        stream.Write("\x05\x00\x00", 3);
        stream.SetPosition(0);
        TGraphConfig config;
        Fill(config);
        EXPECT_FALSE(config.RestoreGraphFromStream(&stream));
        EXPECT_EQ(config.SaveGraph(), FilledText()) << "untouched";
    }
    {
        TMemoryStream stream;
        // The length is complete but promises 10 bytes where 6 follow. Unlike the case above, the
        // restore reads what came and still returns false, so a false result does not mean the
        // configuration is unchanged.
        WriteLength(stream, 10);
        stream.Write("VComp=abc", 6); // "VComp="
        stream.SetPosition(0);
        TGraphConfig config;
        Fill(config);
        EXPECT_FALSE(config.RestoreGraphFromStream(&stream));
        EXPECT_EQ(config.VComp, "");
        EXPECT_TRUE(config.UseTempFile) << "restored from the bytes that came";
    }
    // Both lengths act like an empty text and reset the filled fields, but only 0 counts as
    // success. WantAudioPreview was filled as off and turns on, which shows that the reading rules
    // ran.
    for (std::int32_t length : {0, -5}) {
        TMemoryStream stream;
        WriteLength(stream, length);
        stream.SetPosition(0);
        TGraphConfig config;
        Fill(config);
        EXPECT_EQ(config.RestoreGraphFromStream(&stream), length == 0);
        EXPECT_EQ(config.VCapSource, "") << length;
        EXPECT_TRUE(config.WantAudioPreview) << length;
    }
    {
        // A length that promises far more than the stream holds.
        TMemoryStream stream;
        // The largest 32-bit signed length, with only 7 bytes behind it. The result is false for
        // the shortfall, yet VComp is read from those 7 bytes.
        WriteLength(stream, 0x7FFFFFFF);
        stream.Write("VComp=x", 7);
        stream.SetPosition(0);
        TGraphConfig config;
        EXPECT_FALSE(config.RestoreGraphFromStream(&stream));
        EXPECT_EQ(config.VComp, "x");
    }
}

// Reading ends at a NUL byte, in either form, and goes no further.
TEST(GraphConfig, ANulByteEndsTheText)
{
    // The \0 escape ends before the b, which is no octal digit, so the array holds a real zero
    // byte in the middle of a quoted item.
    const char raw[] = "WantCapture=0,\"VCapSource=a\0b\",WantPreview=0";
    // The size keeps the text going past the inner zero byte; the - 1 drops only the one that ends
    // the literal.
    const std::string text(raw, sizeof raw - 1);
    TGraphConfig config;
    config.RestoreGraph(text);
    EXPECT_FALSE(config.WantCapture);
    // The item is cut off before its closing quote and still counts, with the value read so far.
    EXPECT_EQ(config.VCapSource, "a");
    EXPECT_TRUE(config.WantPreview) << "nothing after the NUL is read";

    TMemoryStream stream;
    WriteLength(stream, static_cast<std::int32_t>(text.size()));
    stream.Write(text.data(), static_cast<std::int32_t>(text.size()));
    stream.SetPosition(0);
    TGraphConfig streamed;
    // True, because all the bytes the length promised arrived; that the text ends early at the
    // zero byte is no failure.
    EXPECT_TRUE(streamed.RestoreGraphFromStream(&stream));
    EXPECT_EQ(streamed.SaveGraph(), config.SaveGraph());
}

} // namespace
