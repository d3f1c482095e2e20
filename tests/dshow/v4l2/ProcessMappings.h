// The address ranges this process has mapped from a file, as the kernel lists them: where a
// picture lies tells whether it is still a driver's buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace dshow::testing {

inline std::vector<std::pair<std::uintptr_t, std::uintptr_t>> MappingsOf(const std::string& path)
{
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0, end = 0;
        char file[256] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %255s", &start, &end, file) == 3 && path == file)
            ranges.emplace_back(start, end);
    }
    return ranges;
}

inline bool InMappingOf(const std::string& path, const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const auto& [start, end] : MappingsOf(path))
        if (at >= start && at < end)
            return true;
    return false;
}

} // namespace dshow::testing
