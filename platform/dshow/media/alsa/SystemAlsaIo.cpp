/*
 * Implements AlsaIo on libasound, with one PCM handle at a time, opened non-blocking. Open must
 * come first, then SetHwParams, which fixes the format and buffer sizes and, for capture, asks for
 * monotonic time stamps; transfers, Wait and Position follow. A transfer that answers -EAGAIN is
 * meant to be followed by Wait, which sleeps on the PCM's descriptors and the caller's wake
 * descriptor together. Calls that need the handle answer -EBADF without one. ListCaptureDevices
 * stands apart: it goes through the cards' control interfaces and leaves the open PCM alone.
 */
#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <vector>

#include "dshow/media/alsa/AlsaIo.h"

namespace dshow {
namespace {

// The deleters here tie each ALSA handle or parameter block to a unique_ptr, so that the early
// returns below release it.
struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
struct CtlCloser {
    void operator()(snd_ctl_t* ctl) const { snd_ctl_close(ctl); }
};
struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* params) const { snd_pcm_sw_params_free(params); }
};
struct PcmInfoFree {
    void operator()(snd_pcm_info_t* info) const { snd_pcm_info_free(info); }
};
struct CtlInfoFree {
    void operator()(snd_ctl_card_info_t* info) const { snd_ctl_card_info_free(info); }
};

class SystemAlsaIo : public AlsaIo {
public:
    int Open(const std::string& device, PcmDirection direction) override
    {
        // The earlier handle goes first, since a hardware device may refuse a second open while it
        // is still held.
        Close();
        capture_ = direction == PcmDirection::Capture;
        snd_pcm_t* pcm = nullptr;
        const int result = snd_pcm_open(&pcm, device.c_str(),
                                        direction == PcmDirection::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                                        SND_PCM_NONBLOCK);
        if (result < 0)
            return result;
        // Owned only once the open has succeeded; after a failure pcm_ stays empty and the other
        // calls answer -EBADF.
        pcm_.reset(pcm);
        return 0;
    }

    int SetHwParams(const PcmMode& mode, PcmBufferConfig& config) override
    {
        if (!pcm_)
            return -EBADF;
        snd_pcm_hw_params_t* raw = nullptr;
        if (int result = snd_pcm_hw_params_malloc(&raw); result < 0)
            return result;
        std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree> params(raw);
        snd_pcm_t* pcm = pcm_.get();
        unsigned int rate = mode.samplesPerSec;
        snd_pcm_uframes_t period = config.periodFrames;
        snd_pcm_uframes_t buffer = config.bufferFrames;
        // Starts from every configuration the device supports, and each call below narrows that
        // set. A step runs only if the one before succeeded, so the first error is the one
        // returned.
        int result = snd_pcm_hw_params_any(pcm, params.get());
        if (result >= 0)
            result = snd_pcm_hw_params_set_access(pcm, params.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
        if (result >= 0)
            result = snd_pcm_hw_params_set_format(pcm, params.get(),
                                                  mode.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE);
        if (result >= 0)
            result = snd_pcm_hw_params_set_channels(pcm, params.get(), mode.channels);
        // The last argument, 0, asks for exactly this rate; a card without it fails here instead
        // of running at a neighbouring one, which would falsify times worked out from the mode.
        if (result >= 0)
            result = snd_pcm_hw_params_set_rate(pcm, params.get(), rate, 0);
        // A size of 0 means no preference. The "near" calls settle on the closest size the device
        // allows, so the grant can differ from the request.
        if (result >= 0 && period > 0)
            result = snd_pcm_hw_params_set_period_size_near(pcm, params.get(), &period, nullptr);
        if (result >= 0 && buffer > 0)
            result = snd_pcm_hw_params_set_buffer_size_near(pcm, params.get(), &buffer);
        // Installs the chosen configuration and leaves the PCM prepared for its first transfer.
        if (result >= 0)
            result = snd_pcm_hw_params(pcm, params.get());
        // Read back after the installation, because these sizes, not the wanted ones, are what the
        // caller must work with.
        if (result >= 0)
            result = snd_pcm_hw_params_get_period_size(params.get(), &period, nullptr);
        if (result >= 0)
            result = snd_pcm_hw_params_get_buffer_size(params.get(), &buffer);
        if (result < 0)
            return result;
        config.periodFrames = static_cast<std::uint32_t>(period);
        config.bufferFrames = static_cast<std::uint32_t>(buffer);
        // Has to follow the hardware setup, as software parameters can only be read from a
        // configured PCM. A refusal is no failure: Position then works without stamps.
        monotonicStamps_ = capture_ && AskForMonotonicStamps();
        return 0;
    }

    long ReadFrames(void* buffer, unsigned long frames) override
    {
        return pcm_ ? snd_pcm_readi(pcm_.get(), buffer, frames) : -EBADF;
    }

    long WriteFrames(const void* buffer, unsigned long frames) override
    {
        return pcm_ ? snd_pcm_writei(pcm_.get(), buffer, frames) : -EBADF;
    }

    int Wait(int wakeFd) override
    {
        if (!pcm_)
            return -EBADF;
        const int count = snd_pcm_poll_descriptors_count(pcm_.get());
        // With no descriptor to watch, the endless poll below could end only by the wake
        // descriptor, so this counts as an error.
        if (count <= 0)
            return count < 0 ? count : -EIO;
        // Kept across waits, so that a running stream does not allocate.
        polled_.resize(std::size_t(count) + 1);
        // poll skips a negative descriptor and reports no events for it, so a wakeFd of -1 needs
        // no case of its own.
        polled_[0] = {wakeFd, POLLIN, 0};
        pollfd* device = polled_.data() + 1;
        if (int result = snd_pcm_poll_descriptors(pcm_.get(), device, unsigned(count)); result < 0)
            return result;
        for (;;) {
            if (poll(polled_.data(), polled_.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return -errno;
            }
            // Looked at before the device, so that a wake wins when both are ready. The descriptor
            // is not read here: it stays readable until its owner takes the signal.
            if (polled_[0].revents & POLLIN)
                return 0;
            // The raw poll results may not mean what they seem for a plugin, so ALSA translates
            // them. If nothing relevant comes out, the loop polls again.
            unsigned short revents = 0;
            if (int result = snd_pcm_poll_descriptors_revents(pcm_.get(), device, unsigned(count), &revents);
                result < 0)
                return result;
            // An error (an xrun, a device gone) shows in the next transfer.
            if (revents & (POLLIN | POLLOUT | POLLERR | POLLHUP))
                return 1;
        }
    }

    int Position(PcmPosition& position) override
    {
        if (!pcm_)
            return -EBADF;
        position = PcmPosition{};
        if (monotonicStamps_) {
            snd_pcm_uframes_t avail = 0;
            snd_htimestamp_t stamp{};
            // Gives the available frames together with the time they were counted, so that a delay
            // between that count and this call does not shift the result. An overrun comes back as
            // -EPIPE.
            if (int result = snd_pcm_htimestamp(pcm_.get(), &avail, &stamp); result < 0)
                return result;
            // A plugin without a device behind it may give no stamp; then the delay tells.
            if (stamp.tv_sec != 0 || stamp.tv_nsec != 0) {
                position.framesHeld = long(avail);
                // The steady clock is the monotonic clock here.
                position.countedAt = std::chrono::steady_clock::time_point(
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
                return 0;
            }
        }
        snd_pcm_sframes_t delay = 0;
        if (int result = snd_pcm_delay(pcm_.get(), &delay); result < 0)
            return result;
        // countedAt stays empty on this path, which tells the caller to use its own clock reading.
        position.framesHeld = long(delay);
        return 0;
    }

    int DropBuffered() override
    {
        if (!pcm_)
            return -EBADF;
        // Dropping stops the stream at once and discards its frames, but leaves it unable to
        // transfer until it is prepared again.
        if (int result = snd_pcm_drop(pcm_.get()); result < 0)
            return result;
        return snd_pcm_prepare(pcm_.get());
    }

    // The final 1 keeps ALSA from printing a message for each recovery.
    int Recover(int error) override { return pcm_ ? snd_pcm_recover(pcm_.get(), error, 1) : -EBADF; }
    int Drain() override
    {
        if (!pcm_)
            return -EBADF;
        // A non-blocking drain only starts it; what is queued lasts one device buffer.
        snd_pcm_nonblock(pcm_.get(), 0);
        const int result = snd_pcm_drain(pcm_.get());
        // Restored whatever the drain returned: the transfer loops count on -EAGAIN, and a
        // blocking transfer could not be ended through the wake descriptor.
        snd_pcm_nonblock(pcm_.get(), 1);
        return result;
    }
    void Close() override
    {
        pcm_.reset();
        // Stamps belong to one configured PCM; the next one has to ask again in SetHwParams.
        monotonicStamps_ = false;
    }

    std::vector<PcmDeviceInfo> ListCaptureDevices() override
    {
        std::vector<PcmDeviceInfo> devices;
        snd_pcm_info_t* rawPcmInfo = nullptr;
        snd_ctl_card_info_t* rawCardInfo = nullptr;
        if (snd_pcm_info_malloc(&rawPcmInfo) < 0)
            return devices;
        std::unique_ptr<snd_pcm_info_t, PcmInfoFree> pcmInfo(rawPcmInfo);
        if (snd_ctl_card_info_malloc(&rawCardInfo) < 0)
            return devices;
        std::unique_ptr<snd_ctl_card_info_t, CtlInfoFree> cardInfo(rawCardInfo);
        // Starting from -1 asks for the first card, and -1 comes back after the last. A card that
        // cannot be opened or queried is skipped, so the others are still listed.
        for (int card = -1; snd_card_next(&card) >= 0 && card >= 0;) {
            snd_ctl_t* rawCtl = nullptr;
            if (snd_ctl_open(&rawCtl, ("hw:" + std::to_string(card)).c_str(), 0) < 0)
                continue;
            std::unique_ptr<snd_ctl_t, CtlCloser> ctl(rawCtl);
            if (snd_ctl_card_info(ctl.get(), cardInfo.get()) < 0)
                continue;
            // Copied into strings, since ALSA's pointers lead into cardInfo, which is filled again
            // for the next card.
            const std::string cardId = snd_ctl_card_info_get_id(cardInfo.get());
            const std::string cardName = snd_ctl_card_info_get_name(cardInfo.get());
            for (int device = -1; snd_ctl_pcm_next_device(ctl.get(), &device) >= 0 && device >= 0;) {
                // Device, subdevice and stream direction select what the query below looks up, so
                // they are set anew for each device.
                snd_pcm_info_set_device(pcmInfo.get(), static_cast<unsigned>(device));
                snd_pcm_info_set_subdevice(pcmInfo.get(), 0);
                snd_pcm_info_set_stream(pcmInfo.get(), SND_PCM_STREAM_CAPTURE);
                if (snd_ctl_pcm_info(ctl.get(), pcmInfo.get()) < 0)
                    continue;  // playback only
                // Built from the card's id, not its number, because numbers can change when cards
                // are detected in another order.
                devices.push_back({"hw:CARD=" + cardId + ",DEV=" + std::to_string(device),
                                   cardName + ", " + snd_pcm_info_get_name(pcmInfo.get())});
            }
        }
        return devices;
    }

private:
    // Time stamps of each position update, on the monotonic clock. False where the driver or
    // plugin refuses them; positions then come without a stamp.
    bool AskForMonotonicStamps()
    {
        snd_pcm_sw_params_t* raw = nullptr;
        if (snd_pcm_sw_params_malloc(&raw) < 0)
            return false;
        std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree> params(raw);
        snd_pcm_t* pcm = pcm_.get();
        // The order matters: load the current settings, change the two stamp fields, then install
        // the whole set. The first refusal skips the rest, so nothing is installed.
        return snd_pcm_sw_params_current(pcm, params.get()) >= 0 &&
               snd_pcm_sw_params_set_tstamp_mode(pcm, params.get(), SND_PCM_TSTAMP_ENABLE) >= 0 &&
               snd_pcm_sw_params_set_tstamp_type(pcm, params.get(), SND_PCM_TSTAMP_TYPE_MONOTONIC) >= 0 &&
               snd_pcm_sw_params(pcm, params.get()) >= 0;
    }

    std::unique_ptr<snd_pcm_t, PcmCloser> pcm_;
    bool capture_ = false;
    bool monotonicStamps_ = false;
    std::vector<pollfd> polled_; // the wake descriptor, then the PCM's
};

}  // namespace

std::unique_ptr<AlsaIo> MakeSystemAlsaIo() { return std::make_unique<SystemAlsaIo>(); }

}  // namespace dshow
