/*
 * Writes bytes as hexadecimal digits and reads them back. The GUID functions go through the byte
 * string ones and share their digit order and their treatment of bad text.
 */
#include "vcap/Utils.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "GUID memory order is written as little-endian");

namespace {

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string BytesToStr(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    // Unsigned, because a negative char would give a negative index after the shift.
    for (unsigned char b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
    }
    return text;
}

std::string StrToBytes(const std::string& text)
{
    // The bytes start as zero, so stopping early leaves a zero tail: "1G22" gives 00 00. The
    // odd-length "ABC" is read as "0ABC" and gives 0A BC.
    std::string bytes((text.size() + 1) / 2, '\0');
    const std::string digits = text.size() % 2 ? "0" + text : text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int high = DigitValue(digits[2 * i]);
        int low = DigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string GUIDToStr(const GUID& guid)
{
    // GUID has no padding (asserted with its declaration), so its bytes are its memory order.
    return BytesToStr(std::string(reinterpret_cast<const char*>(&guid), sizeof guid));
}

GUID StrToGUID(const std::string& text)
{
    GUID guid{};
    const std::string bytes = StrToBytes(text);
    // A short text fills only the first bytes of the zeroed GUID, and a long one cannot write past
    // it.
    std::memcpy(&guid, bytes.data(), std::min(bytes.size(), sizeof guid));
    return guid;
}
