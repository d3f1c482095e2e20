// GUID in its Windows memory layout, with comparison, hashing and a compile-time
// constructor from the registry spelling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
// The exact size matters to std::hash below, which reads the object as 16 raw bytes: padding would
// bring in indeterminate values, and equal GUIDs could then hash differently.
static_assert(sizeof(GUID) == 16 && alignof(GUID) == 4);
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

namespace winapi::detail {
constexpr std::uint32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    throw "not a hexadecimal digit"; // rejected at compile time
}
// Takes the most significant digit first, so "1F" gives 1 * 16 + 15 = 31. Eight digits just fill
// the 32-bit result; more would push the high ones out.
constexpr std::uint32_t HexField(std::string_view text, std::size_t pos, std::size_t digits)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i)
        value = value * 16 + HexDigit(text[pos + i]);
    return value;
}
} // namespace winapi::detail

// GUID from "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (braces optional), checked at compile time.
consteval GUID MakeGuid(std::string_view text)
{
    // A braced text of 38 characters loses its first and last here, leaving the 36 that the next
    // check demands and the fixed positions below rely on.
    if (!text.empty() && text.front() == '{') text = text.substr(1, text.size() - 2);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        throw "malformed GUID";
    using winapi::detail::HexField;
    GUID g{};
    g.Data1 = HexField(text, 0, 8);
    g.Data2 = static_cast<std::uint16_t>(HexField(text, 9, 4));
    g.Data3 = static_cast<std::uint16_t>(HexField(text, 14, 4));
    // The fourth group, at 19 to 22, gives the first two bytes; the loop resumes at 24, past the
    // dash, and takes its last pair at 34. These bytes keep their written order, while Data1 to
    // Data3 are integers in the machine's own byte order.
    g.Data4[0] = static_cast<std::uint8_t>(HexField(text, 19, 2));
    g.Data4[1] = static_cast<std::uint8_t>(HexField(text, 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(HexField(text, 24 + 2 * i, 2));
    return g;
}

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// The registry spelling, upper case with braces, for diagnostics.
std::string GuidToRegistryString(REFGUID guid);

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& g) const noexcept
    {
        std::uint64_t h = 1469598103934665603ull; // FNV-1a over the 16 bytes
        const auto* bytes = reinterpret_cast<const unsigned char*>(&g);
        // Covers the same 16 bytes that operator== compares, so equal GUIDs land in the same
        // bucket. The unsigned multiplication wraps by design.
        for (std::size_t i = 0; i < sizeof(GUID); ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};
