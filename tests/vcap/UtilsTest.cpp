/*
 * Checks the helpers that turn byte strings and GUIDs into hexadecimal text and back. Fixed
 * examples pin the exact text and the treatment of odd or malformed input, and random data then
 * goes through both directions. The two GUID constants serve as examples whose text is known.
 */
#include "vcap/Utils.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr GUID kYuy2 = MakeGuid("32595559-0000-0010-8000-00AA00389B71");
constexpr GUID kPcm = MakeGuid("00000001-0000-0010-8000-00AA00389B71");

// A list carries its own length, so zero bytes stay in the string; a plain literal would end at
// the first one.
std::string Bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

TEST(Utils, BytesToStrWritesUpperCaseNibblePairs)
{
    EXPECT_EQ(BytesToStr(Bytes({0x0A, 0xBC})), "0ABC");
    EXPECT_EQ(BytesToStr(""), "");
    EXPECT_EQ(BytesToStr(Bytes({0x00, 0xFF, 0x7F, 0x80})), "00FF7F80");
}

TEST(Utils, StrToBytesCases)
{
    // The result has one byte for every two characters, rounded up, even when decoding stops
    // early: 1G2345 gives three bytes, all zero.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"0ABC", Bytes({0x0A, 0xBC})},
        {"0abc", Bytes({0x0A, 0xBC})},
        {"ABC", Bytes({0x0A, 0xBC})},    // odd length reads with a leading 0
        {"12G4", Bytes({0x12, 0x00})},   // decoding stops at the first bad pair
        {"G1", Bytes({0x00})},
        {"1G2345", Bytes({0x00, 0x00, 0x00})}, // later good pairs stay zero too
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToBytes(c.text), c.bytes) << c.text;
}

TEST(Utils, GuidTextIsMemoryOrderWithoutPunctuation)
{
    // The first three fields appear low byte first, so 32595559 becomes 59555932; the last eight
    // bytes keep their order.
    EXPECT_EQ(GUIDToStr(kYuy2), "5955593200001000800000AA00389B71");
    EXPECT_EQ(GUIDToStr(kPcm), "0100000000001000800000AA00389B71");
    EXPECT_EQ(StrToGUID("5955593200001000800000AA00389B71"), kYuy2);
    EXPECT_EQ(StrToGUID("5955593200001000800000aa00389b71"), kYuy2);
    EXPECT_EQ(GUIDToStr(GUID_NULL), std::string(32, '0'));
    EXPECT_EQ(StrToGUID(""), GUID_NULL);
    // A short text fills the bytes it decodes; the rest are zero.
    GUID partial = StrToGUID("59555932");
    EXPECT_EQ(partial.Data1, 0x32595559u);
    EXPECT_EQ(partial.Data2, 0);
}

TEST(Utils, RandomByteStringsSurviveTheRoundTrip)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    // Both ends are included: empty strings and all 256 byte values can occur.
    std::uniform_int_distribution<int> length(0, 64), byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& b : bytes)
            b = static_cast<char>(byte(random));
        std::string text = BytesToStr(bytes);
        ASSERT_EQ(text.size(), 2 * bytes.size());
        ASSERT_EQ(StrToBytes(text), bytes);
    }
    for (int i = 0; i < 200; ++i) {
        GUID g;
        for (std::size_t k = 0; k < sizeof g; ++k)
            reinterpret_cast<unsigned char*>(&g)[k] = static_cast<unsigned char>(byte(random));
        ASSERT_EQ(StrToGUID(GUIDToStr(g)), g);
    }
}

} // namespace
