// Names of filters in a graph: every name is unique, at most MAX_FILTER_NAME - 1 characters.
#pragma once

#include <functional>
#include <string>

namespace dshow {

// `wanted` when free, else `wanted` with a numeric suffix (" 0001", " 0002", ...).
std::u16string UniqueFilterName(std::u16string wanted, const std::function<bool(const std::u16string&)>& inUse);

} // namespace dshow
