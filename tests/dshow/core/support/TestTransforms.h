// Test transforms: an in-place one that marks each sample and can refuse types, and a
// copying one that writes each sample into a buffer of its own pool.
#pragma once

#include "dshow/core/support/InPlaceTransformFilter.h"
#include "dshow/core/TransformFilter.h"

#include <atomic>
#include <cstdint>

namespace dshow::test {

inline constexpr CLSID CLSID_TestInPlace = MakeGuid("5A1D0C11-7E57-4A11-9E00-000000000003");
inline constexpr CLSID CLSID_TestCopy = MakeGuid("5A1D0C11-7E57-4A11-9E00-000000000004");

// Accepts video of the given subtype; adds one to byte 4 of every sample it passes.
class TestInPlace final : public InPlaceTransformFilter {
public:
    explicit TestInPlace(GUID subtype) : InPlaceTransformFilter(CLSID_TestInPlace), subtype_(subtype) {}
    std::uint64_t Passed() const { return passed_; }

protected:
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    HRESULT TransformInPlace(IMediaSample* sample) override;

private:
    const GUID subtype_;
    std::atomic<std::uint64_t> passed_{0};
};

// Accepts any video; its output offers the input type and copies each sample. It can be
// made to fail the start of a run, or every sample, with a given error.
class TestCopy final : public TransformFilter {
public:
    TestCopy() : TransformFilter(CLSID_TestCopy) {}
    void FailToStart(HRESULT hr) { startFailure_ = hr; }
    void FailSamples(HRESULT hr) { sampleFailure_ = hr; }

protected:
    HRESULT CheckInputType(const AM_MEDIA_TYPE& type) override;
    std::vector<MediaType> OutputTypesFor(const MediaType& input) override { return {input}; }
    HRESULT OnStart() override { return startFailure_; }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

private:
    HRESULT startFailure_ = S_OK;
    std::atomic<HRESULT> sampleFailure_{S_OK};
};

} // namespace dshow::test
