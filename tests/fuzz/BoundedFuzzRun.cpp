// A bounded stand-in for the fuzzer, for builds without libFuzzer: every file of the corpus
// directory, then a fixed number of inputs made from them by seeded random edits (the bytes
// the readers treat specially, cuts, repeats, splices) and some of pure noise.
//   config_fuzz_run CORPUS_DIR [INPUTS [SEED]]
#include "fuzz/ConfigReadersFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Applies to edited inputs; corpus files are run at their full length.
constexpr std::size_t kMaxInput = 4096;
// A list of characters without a closing terminator, so sizeof is exactly the number of entries
// and the '\0' in it is a real choice.
constexpr char kSpecialBytes[] = {'\0', '"', ',', '=', ' ', '\t', '\n', '$', 'x', '-', '+', '0', '9',
                                  'A',  'f', 'G', '\x7f', '\x80', '\xff'};

// An entry that cannot be read gives an empty input. The order is whatever the directory listing
// yields.
std::vector<std::string> ReadCorpus(const std::filesystem::path& directory)
{
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return inputs;
}

// One generator drives every choice, so the same seed and the same corpus in the same order repeat
// the same inputs. Adding or moving a draw changes all the inputs after it.
class Mutator {
public:
    explicit Mutator(unsigned seed) : random_(seed) {}

    std::string Next(const std::vector<std::string>& corpus)
    {
        // One input in ten is noise. The empty check must come first, since Below(0) has no valid
        // range.
        if (corpus.empty() || Below(10) == 0)
            return Noise();
        std::string input = corpus[Below(corpus.size())];
        for (std::size_t edits = 1 + Below(8); edits > 0; --edits)
            Edit(input, corpus);
        if (input.size() > kMaxInput)
            input.resize(kMaxInput);
        return input;
    }

private:
    // Gives 0 to n - 1. n must be at least 1, as 0 - 1 wraps round to the largest size.
    std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    char AnyByte() { return static_cast<char>(Below(256)); }
    char Special() { return kSpecialBytes[Below(sizeof kSpecialBytes)]; }

    std::string Noise()
    {
        std::string input(Below(64), '\0');
        for (char& c : input)
            c = Below(2) ? AnyByte() : Special();
        return input;
    }

    void Edit(std::string& input, const std::vector<std::string>& corpus)
    {
        // May equal the size, meaning the end. insert, erase and substr accept that position, but
        // indexing does not, hence the checks in the cases that overwrite a byte.
        const std::size_t at = Below(input.size() + 1);
        switch (Below(6)) {
        case 0:
            input.insert(at, 1, Special());
            break;
        case 1:
            if (at < input.size())
                input[at] = Below(2) ? AnyByte() : Special();
            break;
        case 2:
            input.erase(at, Below(16));
            break;
        case 3:
            // substr makes a copy first, so the string is not read while it grows.
            input.insert(at, input.substr(at, Below(32)));
            break;
        case 4: {
            const std::string& other = corpus[Below(corpus.size())];
            const std::size_t from = Below(other.size() + 1);
            input.insert(at, other.substr(from, Below(64)));
            break;
        }
        default:
            // Flips a single bit: 'A' (0x41) with bit 5 flipped becomes 'a' (0x61).
            if (at < input.size())
                input[at] = static_cast<char>(input[at] ^ (1 << Below(8)));
            break;
        }
    }

    std::mt19937 random_;
};

void Run(const std::string& input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [INPUTS [SEED]]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> corpus = ReadCorpus(argv[1]);
    // Text that is no number reads as 0, which leaves just the corpus to run.
    const long inputs = argc > 2 ? std::atol(argv[2]) : 20000;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 12u;
    for (const std::string& input : corpus)
        Run(input);
    Mutator mutator(seed);
    for (long i = 0; i < inputs; ++i)
        Run(mutator.Next(corpus));
    // Reached only when no rule broke, because a broken rule aborts the process.
    std::printf("%zu corpus inputs and %ld generated inputs (seed %u) read without fault\n", corpus.size(), inputs,
                seed);
    // An empty corpus fails the run even though noise was tried, so a wrong directory does not
    // pass unnoticed.
    return corpus.empty() ? 1 : 0;
}
