// A receiver that takes any type and, from the n-th sample it is offered on, refuses each
// with a failure without a word (no event): a filter that leaves the telling to others.
#pragma once

#include "dshow/core/BaseFilter.h"
#include "dshow/core/InputPin.h"

#include <atomic>

namespace dshow::test {

inline constexpr CLSID CLSID_SilentRefuser = MakeGuid("5A1D0C11-7E57-4A11-9E00-000000000006");

class SilentRefuser final : public BaseFilter {
public:
    // Refuses the sample numbered `from` (counting from 0) and every one after it.
    SilentRefuser(HRESULT failure, std::size_t from);
    InputPin& Input() const { return *input_; }
    // Samples offered so far, refused ones included.
    std::size_t Offered() const { return offered_; }

private:
    class Pin;
    InputPin* input_;
    const HRESULT failure_;
    const std::size_t from_;
    std::atomic<std::size_t> offered_{0};
};

} // namespace dshow::test
