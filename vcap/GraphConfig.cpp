/*
 * Turns a capture set-up into one line of Key=Value items and back. Saving gathers the items in a
 * fixed order and joins them as comma text; reading starts from Clear and looks each key up by
 * name, so the order of the items does not matter and missing values fall to defaults. The two
 * stream methods only frame that text with its length and leave its meaning to SaveGraph and
 * RestoreGraph.
 */
#include "vcap/GraphConfig.h"

#include "vcap/Utils.h"
#include "vcl/StringList.h"
#include "vcl/SysUtils.h"

#include <array>
#include <algorithm>
#include <vector>

namespace {

// Clear sets these two names, and RestoreGraph falls back to them when the text has none, so a
// name saved as empty comes back as its default.
constexpr char kCaptureFileName[] = "capture.avi";
constexpr char kTempCaptureFileName[] = "captemp.avi";

// Ties a key to a member pointer, so that saving and reading can walk a table instead of naming
// each flag.
struct Flag {
    const char* key;
    bool TGraphConfig::*field;
};

// The order in which the text lists the flags that are off.
constexpr std::array<Flag, 8> kWrittenFlags{{
    {"WantBitmaps", &TGraphConfig::WantBitmaps},
    {"WantCapture", &TGraphConfig::WantCapture},
    {"WantPreview", &TGraphConfig::WantPreview},
    {"WantDVAudio", &TGraphConfig::WantDVAudio},
    {"WantAudio", &TGraphConfig::WantAudio},
    {"WantAudioPreview", &TGraphConfig::WantAudioPreview},
    {"DoPreallocFile", &TGraphConfig::DoPreallocFile},
    {"UseTempFile", &TGraphConfig::UseTempFile},
}};

// The order in which reading sets them.
constexpr std::array<Flag, 8> kReadFlags{{
    {"WantBitmaps", &TGraphConfig::WantBitmaps},
    {"WantCapture", &TGraphConfig::WantCapture},
    {"WantPreview", &TGraphConfig::WantPreview},
    {"WantAudio", &TGraphConfig::WantAudio},
    {"WantAudioPreview", &TGraphConfig::WantAudioPreview},
    {"WantDVAudio", &TGraphConfig::WantDVAudio},
    {"DoPreallocFile", &TGraphConfig::DoPreallocFile},
    {"UseTempFile", &TGraphConfig::UseTempFile},
}};

std::string Item(const char* key, const std::string& value) { return std::string(key) + "=" + value; }

std::string Item(const char* key, std::int64_t value) { return Item(key, std::to_string(value)); }

// A small enumeration stored as a number: its low 8 bits, or the fallback when those lie
// beyond the last member.
std::uint8_t SmallOrdinal(const std::string& value, int fallback, int last)
{
    // The mask comes before the range check: 256 turns into 0 and is accepted, while -1 turns into
    // 255 and gives the fallback when `last` is smaller.
    const auto ordinal = static_cast<std::uint8_t>(StrToIntDef(value, fallback) & 0xFF);
    return ordinal > last ? static_cast<std::uint8_t>(fallback) : ordinal;
}

// The text is read in pieces of this size and kept only as far as it arrives, so a length
// field that promises more than the stream holds costs no memory.
constexpr std::int32_t kReadPiece = 4 * 1024;

} // namespace

TGraphConfig::TGraphConfig() { Clear(); }

void TGraphConfig::Clear()
{
    VCapSource.clear();
    ACapSource.clear();
    VComp.clear();
    AComp.clear();
    ACapMode = {};
    VCapMode = {};
    WantCapture = WantPreview = WantBitmaps = WantAudio = WantDVAudio = false;
    // The one flag that is on after clearing. RestoreGraph does not keep these flag values, since
    // it sets all eight again from the text.
    WantAudioPreview = true;
    PixelFormat = pf24bit;
    DVResolution = dvrFull;
    CaptureFileName = kCaptureFileName;
    UseTempFile = false;
    TempCaptureFileName = kTempCaptureFileName;
    DoPreallocFile = false;
    PreallocFileSize = 0;
}

std::string TGraphConfig::SaveGraph() const
{
    // Only flags that are off are written, as 0. A flag that is on leaves no item, and
    // RestoreGraph reads the missing key as 1, so the two methods must keep the same default.
    std::vector<std::string> items;
    for (const Flag& flag : kWrittenFlags)
        if (!(this->*flag.field))
            items.push_back(Item(flag.key, "0"));
    items.push_back(Item("PreallocFileSize", std::int64_t{PreallocFileSize}));
    items.push_back(Item("TempCaptureFileName", TempCaptureFileName));
    items.push_back(Item("CaptureFileName", CaptureFileName));
    items.push_back(Item("DVResolution", std::int64_t{DVResolution}));
    items.push_back(Item("PixelFormat", std::int64_t{PixelFormat}));
    items.push_back(Item("VCapSource", VCapSource));
    items.push_back(Item("ACapSource", ACapSource));
    items.push_back(Item("AComp", AComp));
    items.push_back(Item("VComp", VComp));
    items.push_back(Item("ACapModeMediaSubType", GUIDToStr(ACapMode.MediaSubType)));
    items.push_back(Item("ACapModeSampleRate", ACapMode.SampleRate));
    items.push_back(Item("ACapModeAvgSampleRate", ACapMode.AvgSampleRate));
    items.push_back(Item("ACapModeSampleSize", ACapMode.SampleSize));
    items.push_back(Item("ACapModeChannels", ACapMode.Channels));
    items.push_back(Item("VCapModeMediaSubType", GUIDToStr(VCapMode.MediaSubType)));
    items.push_back(Item("VCapModeWidth", VCapMode.Width));
    items.push_back(Item("VCapModeHeight", VCapMode.Height));
    items.push_back(Item("VCapModeBits", VCapMode.Bits));
    // As hexadecimal digits, the compressor's raw bytes cannot clash with the commas and quotes of
    // the text.
    items.push_back(Item("VCompState", BytesToStr(VCompState)));
    return vcl::JoinCommaText(items);
}

void TGraphConfig::RestoreGraph(const std::string& text)
{
    Clear();
    TStringList items(vcl::SplitCommaText(text));
    auto value = [&items](const char* key) { return items.Values[key]; };
    auto number = [&value](const char* key) { return StrToIntDef(value(key), 0); };

    // A missing or unreadable flag counts as 1. An empty text therefore switches all eight on,
    // although Clear has just switched seven of them off; 0 and negative numbers mean off.
    for (const Flag& flag : kReadFlags)
        this->*flag.field = StrToIntDef(value(flag.key), 1) > 0;
    PreallocFileSize = static_cast<std::uint32_t>(number("PreallocFileSize"));
    TempCaptureFileName = value("TempCaptureFileName");
    if (TempCaptureFileName.empty())
        TempCaptureFileName = kTempCaptureFileName;
    CaptureFileName = value("CaptureFileName");
    if (CaptureFileName.empty())
        CaptureFileName = kCaptureFileName;
    DVResolution = static_cast<TDVResolution>(SmallOrdinal(value("DVResolution"), dvrFull, dvrDC));
    PixelFormat = static_cast<TPixelFormat>(SmallOrdinal(value("PixelFormat"), pf24bit, pfCustom));
    VCapSource = value("VCapSource");
    ACapSource = value("ACapSource");
    AComp = value("AComp");
    VComp = value("VComp");
    ACapMode.MediaSubType = StrToGUID(value("ACapModeMediaSubType"));
    ACapMode.SampleRate = number("ACapModeSampleRate");
    ACapMode.AvgSampleRate = number("ACapModeAvgSampleRate");
    ACapMode.SampleSize = number("ACapModeSampleSize");
    ACapMode.Channels = number("ACapModeChannels");
    VCapMode.MediaSubType = StrToGUID(value("VCapModeMediaSubType"));
    VCapMode.Width = number("VCapModeWidth");
    VCapMode.Height = number("VCapModeHeight");
    VCapMode.Bits = number("VCapModeBits");
    // Clear leaves VCompState alone, so this assignment is what replaces the old bytes; a text
    // without the key empties it.
    VCompState = StrToBytes(value("VCompState"));
}

// False for a null stream or a short write. A write that fails after the header leaves the length,
// and perhaps part of the text, in the stream.
bool TGraphConfig::SaveGraphToStream(TStream* stream) const
{
    if (!stream)
        return false;
    const std::string text = SaveGraph();
    const auto length = static_cast<std::int32_t>(text.size());
    unsigned char header[4];
    // Shifting puts the lowest byte first whatever the machine's byte order: a length of 300
    // (0x12C) is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        header[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(length) >> (8 * i));
    if (stream->Write(header, 4) != 4)
        return false;
    return stream->Write(text.data(), length) == length;
}

// With a null stream or an incomplete header the fields stay as they were. Past that point the
// configuration is replaced even when the result is false.
bool TGraphConfig::RestoreGraphFromStream(TStream* stream)
{
    if (!stream)
        return false;
    unsigned char header[4];
    if (stream->Read(header, 4) != 4)
        return false;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t{header[i]} << (8 * i);
    const auto length = static_cast<std::int32_t>(bits);
    // A header with its top bit set reads as a negative length, FF FF FF FF as -1. No text is read
    // then, and the fields take the values an empty text gives.
    if (length < 0) {
        RestoreGraph({});
        return false;
    }
    std::string text;
    char piece[kReadPiece];
    // A length of 10000 is read as 4096, 4096 and 1808 bytes when each read is filled; a shorter
    // read only adds more rounds. A length of 0 skips the loop and counts as success.
    while (static_cast<std::int32_t>(text.size()) < length) {
        const std::int32_t want = std::min(kReadPiece, length - static_cast<std::int32_t>(text.size()));
        const std::int32_t got = stream->Read(piece, want);
        if (got <= 0)
            break;
        // Limited to `want`, so a count larger than asked for cannot make the append run past
        // `piece`.
        text.append(piece, static_cast<std::size_t>(std::min(got, want)));
    }
    // A text cut short by the end of the stream is still applied as far as it came; the result
    // tells the caller that it was incomplete.
    RestoreGraph(text);
    return static_cast<std::int32_t>(text.size()) == length;
}
