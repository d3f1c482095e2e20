/*
 * Simulates playback by arithmetic on the steady clock: written_ frames began to play at start_,
 * and Queued works out how many are left, which WriteFrames, Wait, Position and Drain build on.
 * SetHwParams has to come before them, because TimeOf divides by the rate. SilentSpeakers
 * overrides two renderer classes with renderers that play on such a device.
 */
#include "dshow/devices/SilentSpeakers.h"

#include "dshow/filters/AudioRenderer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <poll.h>

namespace devicetest {

int SilentPlaybackIo::Open(const std::string&, dshow::PcmDirection direction)
{
    return direction == dshow::PcmDirection::Playback ? 0 : -ENODEV;
}

int SilentPlaybackIo::SetHwParams(const dshow::PcmMode& mode, dshow::PcmBufferConfig& config)
{
    rate_ = mode.samplesPerSec;
    periodFrames_ = config.periodFrames;
    bufferFrames_ = config.bufferFrames;
    written_ = 0;
    return 0;
}

long SilentPlaybackIo::ReadFrames(void*, unsigned long) { return -EBADFD; }

std::chrono::steady_clock::duration SilentPlaybackIo::TimeOf(std::uint64_t frames) const
{
    // At 48000 frames a second, 480 frames give 10000 microseconds, or 10 ms.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(frames * 1'000'000 / rate_));
}

std::uint64_t SilentPlaybackIo::Queued()
{
    const auto now = Clock::now();
    // With 4800 frames written at 48000 a second, a call 40 ms after start_ finds 1920 played and
    // 2880 left. From 100 ms on the count starts afresh, so idle time is not taken for played
    // frames.
    if (written_ == 0 || start_ + TimeOf(written_) <= now) {
        start_ = now;
        written_ = 0;
        return 0;
    }
    const auto played = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count() * rate_ / 1'000'000);
    return written_ - std::min(played, written_);
}

long SilentPlaybackIo::WriteFrames(const void*, unsigned long frames)
{
    const std::uint64_t queued = Queued();
    if (queued >= bufferFrames_)
        return -EAGAIN;
    // A write may be taken in part: with room for 100 frames, a request for 256 takes 100, so the
    // queue never passes bufferFrames_.
    const std::uint64_t taken = std::min<std::uint64_t>(frames, bufferFrames_ - queued);
    written_ += taken;
    return static_cast<long>(taken);
}

int SilentPlaybackIo::Wait(int wakeFd)
{
    const std::uint64_t queued = Queued();
    if (queued < bufferFrames_)
        return 1;
    // Until a period has played and there is room for it.
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(TimeOf(queued - bufferFrames_ + periodFrames_));
    pollfd wake{wakeFd, POLLIN, 0};
    // A negative wakeFd leaves a plain timed wait. The result is 0 when the descriptor woke the
    // call and 1 when the time ran out.
    const int woken = poll(&wake, wakeFd >= 0 ? 1 : 0, static_cast<int>(due.count()));
    return woken > 0 ? 0 : 1;
}

int SilentPlaybackIo::Position(dshow::PcmPosition& position)
{
    position = {static_cast<long>(Queued()), std::nullopt};
    return 0;
}

int SilentPlaybackIo::DropBuffered()
{
    written_ = 0;
    return 0;
}

int SilentPlaybackIo::Recover(int) { return DropBuffered(); }

int SilentPlaybackIo::Drain()
{
    poll(nullptr, 0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(TimeOf(Queued())).count()));
    return DropBuffered();
}

void SilentPlaybackIo::Close() { written_ = 0; }

std::vector<dshow::PcmDeviceInfo> SilentPlaybackIo::ListCaptureDevices() { return {}; }

namespace {

com::ClassFactory SilentRenderer(const CLSID& clsid)
{
    return [clsid](REFIID riid, void** ppv) {
        ComPtr<dshow::AudioRenderer> renderer(
            new dshow::AudioRenderer(clsid, [] { return std::make_unique<SilentPlaybackIo>(); }));
        return renderer->QueryInterface(riid, ppv);
    };
}

} // namespace

SilentSpeakers::SilentSpeakers()
    : directSound_(CLSID_DSoundRender, SilentRenderer(CLSID_DSoundRender)),
      waveOut_(CLSID_AudioRender, SilentRenderer(CLSID_AudioRender))
{
}

} // namespace devicetest
