// A sink that takes the types a predicate accepts and records what arrives: the frame
// number in the first four bytes, the time stamps, the length and the bytes of the
// latest sample. Its gate (ReceiveGate) can be shut, so that a sample stays inside
// Receive until it is opened again: a receiver that does not keep up at all.
#pragma once

#include "dshow/core/RendererFilter.h"
#include "dshow/core/support/ReceiveGate.h"
#include "support/Patience.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace dshow::test {

inline constexpr CLSID CLSID_RecordingSink = MakeGuid("5A1D0C11-7E57-4A11-9E00-0000000000F2");

struct Received {
    std::uint32_t frame;
    bool timed;
    REFERENCE_TIME start;
    REFERENCE_TIME end;
    LONG length;
};

class RecordingSink final : public RendererFilter, public ReceiveGate {
public:
    using Acceptance = std::function<bool(const AM_MEDIA_TYPE&)>;
    explicit RecordingSink(Acceptance accepts = AnyType());

    static Acceptance AnyType();
    static Acceptance SubtypeOnly(const GUID& subtype);

    std::vector<Received> Samples() const;
    std::size_t Count() const;
    std::vector<BYTE> LastBytes() const;
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = testsupport::kHangGuard) const;

protected:
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    // Opens the gate, so that stopping never waits for a shut one.
    void OnUnlock() override;

private:
    const Acceptance accepts_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Received> samples_;
    std::vector<BYTE> lastBytes_;
};

} // namespace dshow::test
