/*
 * Feeds arbitrary bytes to the configuration and hex readers and checks that what they read can be
 * written and read back. The entry point uses the first byte to choose between the text check and
 * the stream check, then runs the hex check on the same payload. Each check builds its own
 * configurations, so no state passes from one input to the next. Every rule goes through Require,
 * which aborts, so the process stops at the input that broke it.
 */
#include "fuzz/ConfigReadersFuzz.h"

#include "vcap/GraphConfig.h"
#include "vcap/Utils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool holds, const char* rule)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken: %s\n", rule);
    std::abort();
}

// Starts from a fresh configuration, so nothing but the text can affect the result.
std::string Restored(const std::string& text)
{
    TGraphConfig config;
    config.RestoreGraph(text);
    return config.SaveGraph();
}

// Whatever the text, reading gives a configuration in range, and what it writes reads back
// to the same text. The one exception is a preallocation size beyond the signed 32-bit
// range, which is written as it is but reads back as 0 (and is stable from then on).
void CheckText(const std::string& text)
{
    TGraphConfig config;
    config.RestoreGraph(text);
    Require(config.DVResolution <= dvrDC, "DV resolution in range");
    Require(config.PixelFormat <= pfCustom, "pixel format in range");
    Require(!config.CaptureFileName.empty() && !config.TempCaptureFileName.empty(), "file names never empty");

    const std::string written = config.SaveGraph();
    const std::string again = Restored(written);
    // A size of 0x80000000 is written as it is and comes back as 0, so `again` differs from
    // `written`; one more trip must then change nothing.
    if (config.PreallocFileSize > 0x7FFFFFFFu)
        Require(Restored(again) == again, "text stable after the preallocation size fell back");
    else
        Require(again == written, "restored text reads back to itself");
}

// Lowest byte first: 05 00 00 00 is 5, and FF FF FF FF is -1. Each byte is widened before the
// shift so that the top one cannot overflow a signed int. The caller must have 4 bytes.
std::int32_t LengthField(const std::uint8_t* data)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t{data[i]} << (8 * i);
    return static_cast<std::int32_t>(bits);
}

// The stream form: the length field, then the text bytes that arrive.
void CheckStream(const std::uint8_t* data, std::size_t size)
{
    TMemoryStream stream;
    stream.Write(data, static_cast<std::int32_t>(size));
    // Writing leaves the position at the end, so without this the reader would find nothing.
    stream.SetPosition(0);
    TGraphConfig config;
    // A marker value that shows whether a failed read touched the configuration.
    config.VCapSource = "untouched";
    const bool complete = config.RestoreGraphFromStream(&stream);
    if (size < 4) {
        Require(!complete && config.VCapSource == "untouched", "a short length leaves the configuration alone");
        return;
    }
    const std::int32_t length = LengthField(data);
    // With length 10 and 9 bytes in all, 5 text bytes arrive and the result must be false. A
    // negative length is caught before the cast, which would make it huge.
    const std::size_t arrived = length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), size - 4);
    Require(complete == (length >= 0 && arrived == static_cast<std::size_t>(length)), "result says all bytes came");
    const std::string text(reinterpret_cast<const char*>(data) + 4, arrived);
    const std::string written = config.SaveGraph();
    // Holds for incomplete streams too: the text that did arrive is still applied.
    Require(written == Restored(text), "the stream reads as its text");

    TMemoryStream copy;
    Require(config.SaveGraphToStream(&copy), "a memory stream takes the whole form");
    // The size is compared first, so the length field and the text are read only when the copy is
    // known to hold them.
    Require(copy.Size() == 4 + static_cast<std::int64_t>(written.size()) &&
                LengthField(static_cast<const std::uint8_t*>(copy.Memory())) ==
                    static_cast<std::int32_t>(written.size()) &&
                std::memcmp(static_cast<const char*>(copy.Memory()) + 4, written.data(), written.size()) == 0,
            "the stream form is the text behind its length");
}

// The cast matters because isxdigit is undefined for negative char values.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

void CheckHex(const std::string& input)
{
    const std::string bytes = StrToBytes(input);
    Require(bytes.size() == (input.size() + 1) / 2, "StrToBytes gives (length + 1) / 2 bytes");
    if (std::all_of(input.begin(), input.end(), IsHexDigit)) {
        // An odd count reads as if a zero stood in front: "abc" becomes the two bytes 0A BC and
        // comes back as "0ABC".
        std::string expected = input.size() % 2 ? "0" + input : input;
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        Require(BytesToStr(bytes) == expected, "hex digits read back in upper case");
    }
    const std::string text = BytesToStr(input);
    Require(text.size() == 2 * input.size() && std::all_of(text.begin(), text.end(), IsHexDigit),
            "BytesToStr writes two digits a byte");
    Require(StrToBytes(text) == input, "bytes survive their hex form");

    // Zeroed first, because an input under 16 bytes fills only the front of it.
    GUID guid{};
    std::memcpy(&guid, input.data(), std::min(input.size(), sizeof guid));
    const std::string guidText = GUIDToStr(guid);
    Require(guidText.size() == 32 && StrToGUID(guidText) == guid, "a GUID survives its hex form");
    // Only the length is checked, as text that is not hex has no form to return to.
    Require(GUIDToStr(StrToGUID(input)).size() == 32, "any text reads as a GUID");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no byte to choose a reader with.
    if (size == 0)
        return 0;
    // The first byte chooses the reader ("T" the text, "S" the stream form: its low bit),
    // so each input costs one of them; the rest is the input.
    const std::uint8_t* payload = data + 1;
    const std::size_t length = size - 1;
    const std::string input(reinterpret_cast<const char*>(payload), length);
    if (data[0] & 1)
        CheckStream(payload, length);
    else
        CheckText(input);
    CheckHex(input);
    return 0;
}
