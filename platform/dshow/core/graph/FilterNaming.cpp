/*
 * Makes a filter name unique by asking the caller's inUse about the wanted name first and then
 * about numbered variants of it. Every name is cut to the length limit before it is asked about.
 */
#include "dshow/core/graph/FilterNaming.h"

#include "dshow/core/Interfaces.h"

#include <cstdio>

namespace dshow {
namespace {

constexpr std::size_t kMaxLength = MAX_FILTER_NAME - 1;

std::u16string Suffix(unsigned number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, " %04u", number);
    return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

} // namespace

std::u16string UniqueFilterName(std::u16string wanted, const std::function<bool(const std::u16string&)>& inUse)
{
    if (wanted.size() > kMaxLength)
        wanted.resize(kMaxLength);
    if (!inUse(wanted))
        return wanted;
    for (unsigned number = 1;; ++number) {
        std::u16string suffix = Suffix(number);
        // The suffix is never cut; the wanted name gives way instead. " 0001" takes five
        // characters, and " 10000" takes six, so the room is worked out again for each number.
        std::u16string candidate = wanted.substr(0, kMaxLength - suffix.size()) + suffix;
        if (!inUse(candidate))
            return candidate;
    }
}

} // namespace dshow
