// One input through a configuration reader (its first byte chooses: even, as "T", the
// text; odd, as "S", the stream form) and the hex helpers, checked against what must hold
// for any input. A broken rule is reported on standard error and aborts, so a fuzzer
// counts it as a crash.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
