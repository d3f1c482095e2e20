/*
 * Records each rendered sample and lets tests wait for a number of them. A predicate given at
 * construction decides which types may connect; each sample then passes the gate and joins the
 * list, which wakes the waiters. Readers get copies made under the lock that guards the list.
 */
#include "dshow/filters/support/RecordingSink.h"

#include <cstring>

namespace dshow::test {

RecordingSink::RecordingSink(Acceptance accepts) : RendererFilter(CLSID_RecordingSink), accepts_(std::move(accepts))
{
}

RecordingSink::Acceptance RecordingSink::AnyType()
{
    return [](const AM_MEDIA_TYPE&) { return true; };
}

RecordingSink::Acceptance RecordingSink::SubtypeOnly(const GUID& subtype)
{
    return [subtype](const AM_MEDIA_TYPE& type) { return type.subtype == subtype; };
}

void RecordingSink::OnUnlock() { Open(); }

std::vector<Received> RecordingSink::Samples() const
{
    std::lock_guard lock(lock_);
    return samples_;
}

std::size_t RecordingSink::Count() const
{
    std::lock_guard lock(lock_);
    return samples_.size();
}

std::vector<BYTE> RecordingSink::LastBytes() const
{
    std::lock_guard lock(lock_);
    return lastBytes_;
}

bool RecordingSink::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return samples_.size() >= count; });
}

HRESULT RecordingSink::CheckMediaType(const AM_MEDIA_TYPE& type) { return accepts_(type) ? S_OK : S_FALSE; }

HRESULT RecordingSink::DoRenderSample(IMediaSample* sample)
{
    Received received{};
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    received.length = sample->GetActualDataLength();
    // A sample of fewer than four bytes keeps frame number 0.
    if (received.length >= static_cast<LONG>(sizeof received.frame))
        std::memcpy(&received.frame, data, sizeof received.frame);
    received.timed = SUCCEEDED(sample->GetTime(&received.start, &received.end));

    // Waits before taking the lock: with it held, Samples and Count would block for as long as the
    // gate is shut. A sample held here is therefore not counted yet.
    WaitWhileShut();
    std::lock_guard lock(lock_);
    samples_.push_back(received);
    lastBytes_.assign(data, data + received.length);
    changed_.notify_all();
    return S_OK;
}

} // namespace dshow::test
