#pragma once
// How much of a signal's energy sits at one frequency, for checking recorded tones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dshow/avi/MediaProbe.h"

namespace dshow::test {

// Share (0..1) of the energy of samples[first, first + count) at frequency (Goertzel);
// count should hold a whole number of periods.
inline double EnergyShareAt(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count,
                            double frequency, double rate)
{
    if (first + count > samples.size() || count == 0)
        return 0;
    const double w = 2 * M_PI * frequency / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const double x = samples[i];
        total += x * x;
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return total == 0 ? 0 : 2 * power / (double(count) * total);
}

// The largest share of energy at frequency over any quarter-second window of samples. An
// emulated machine under load now and then misses a period of the tone it plays; a short
// window still finds the tone between two such gaps.
inline double BestWindowShare(const std::vector<std::int16_t>& samples, int rate, double frequency)
{
    const std::size_t window = static_cast<std::size_t>(rate) / 4;
    double best = 0;
    for (std::size_t first = 0; first + window <= samples.size(); first += window / 5)
        best = std::max(best, EnergyShareAt(samples, first, window, frequency, rate));
    return best;
}

// The first audio stream of a file, decoded by ffmpeg to mono 16-bit at `rate`.
inline std::vector<std::int16_t> DecodeMono(const std::string& path, int rate)
{
    const auto pcm = RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -ac 1 -ar " +
                                std::to_string(rate) + " -f s16le - 2>/dev/null")
                         .output;
    std::vector<std::int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

}  // namespace dshow::test
