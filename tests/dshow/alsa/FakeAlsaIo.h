#pragma once
// A scripted AlsaIo: transfers answer from a script of steps, and every call is recorded.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <deque>
#include <poll.h>
#include <string>
#include <vector>

#include "dshow/media/alsa/AlsaIo.h"

namespace dshow::test {

struct FakeAlsaLog {
    std::vector<std::string> opened;
    std::vector<PcmMode> modes;
    std::vector<int> recovered;
    std::atomic<int> waits{0}; // counted on the streaming thread
    int drops = 0;             // of what the device held
    std::vector<std::uint8_t> written;
    int closes = 0;
};

class FakeAlsaIo : public AlsaIo {
public:
    // A step: a positive count of frames to transfer (reads fill bytes with `fill`), or a
    // negative errno. When the script runs out, transfers complete fully; a device that is
    // never ready answers -EAGAIN to every transfer and waits only for the wake descriptor.
    struct Step {
        long result;
        std::uint8_t fill = 0x11;
    };

    FakeAlsaIo(FakeAlsaLog& log, std::deque<Step> script) : log_(log), script_(std::move(script)) {}

    int openResult = 0;
    int hwResult = 0;
    bool refuse8Bit = false;  // as cards without an 8-bit format do
    std::uint32_t grantedPeriod = 0;  // 0: grant what was asked
    int recoverResult = 0;
    bool neverReady = false;
    // What Position answers, in turn; once these are used up, delayFrames captured and not
    // yet read, with no time stamp.
    struct PositionStep {
        int result = 0;
        long framesHeld = 0;
        std::optional<std::chrono::steady_clock::time_point> countedAt;
    };
    std::deque<PositionStep> positions;
    long delayFrames = 0;
    std::vector<PcmDeviceInfo> devices;

    int Open(const std::string& device, PcmDirection direction) override
    {
        log_.opened.push_back((direction == PcmDirection::Capture ? "capture " : "playback ") + device);
        return openResult;
    }
    int SetHwParams(const PcmMode& mode, PcmBufferConfig& config) override
    {
        log_.modes.push_back(mode);
        if (refuse8Bit && mode.bitsPerSample == 8)
            return -EINVAL;
        blockAlign_ = mode.BlockAlign();
        if (grantedPeriod)
            config.periodFrames = grantedPeriod;
        return hwResult;
    }
    long ReadFrames(void* buffer, unsigned long frames) override
    {
        const Step step = Next(frames);
        if (step.result > 0)
            std::fill_n(static_cast<std::uint8_t*>(buffer), std::size_t(step.result) * blockAlign_, step.fill);
        return step.result;
    }
    long WriteFrames(const void* buffer, unsigned long frames) override
    {
        const Step step = Next(frames);
        if (step.result > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            log_.written.insert(log_.written.end(), bytes, bytes + std::size_t(step.result) * blockAlign_);
        }
        return step.result;
    }
    int Wait(int wakeFd) override
    {
        ++log_.waits;
        if (!neverReady)
            return 1;
        pollfd entry{wakeFd, POLLIN, 0};
        return poll(&entry, 1, -1) > 0 ? 0 : -errno;
    }
    int Position(PcmPosition& position) override
    {
        if (positions.empty()) {
            position = {delayFrames, std::nullopt};
            return 0;
        }
        const PositionStep step = positions.front();
        positions.pop_front();
        position = {step.framesHeld, step.countedAt};
        return step.result;
    }
    int DropBuffered() override
    {
        ++log_.drops;
        return 0;
    }
    int Recover(int error) override
    {
        log_.recovered.push_back(error);
        return recoverResult;
    }
    int Drain() override { return 0; }
    void Close() override { ++log_.closes; }
    std::vector<PcmDeviceInfo> ListCaptureDevices() override { return devices; }

private:
    Step Next(unsigned long frames)
    {
        if (neverReady)
            return {-EAGAIN};
        if (script_.empty())
            return {static_cast<long>(frames)};
        Step step = script_.front();
        script_.pop_front();
        if (step.result > static_cast<long>(frames))
            step.result = static_cast<long>(frames);
        return step;
    }

    FakeAlsaLog& log_;
    std::deque<Step> script_;
    std::uint32_t blockAlign_ = 1;
};

}  // namespace dshow::test
