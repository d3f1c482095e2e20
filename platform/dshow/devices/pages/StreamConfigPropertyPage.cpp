/*
 * Turns the capabilities of a stream into a list of readable formats plus a frame rate, and turns
 * the user's choice back into one media type. ReadFields matches the current format to a
 * capability by subtype and description. WriteField only records the new index or rate, and
 * FinishApply then makes a single SetFormat call from both, so that changing the two fields
 * together does not set the stream twice. The index refers to the stream's capability order, which
 * therefore has to stay the same between reading and applying.
 */
#include "dshow/devices/pages/StreamConfigPropertyPage.h"

#include "dshow/core/MediaTypes.h"
#include "dshow/devices/VideoCapability.h"
#include "dshow/media/VideoSubtype.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <string>

namespace dshow {
namespace {

struct Capability {
    MediaType type;
    VIDEO_STREAM_CONFIG_CAPS video{};
};

// The record GetStreamCaps fills is the larger of the two kinds.
union CapsRecord {
    VIDEO_STREAM_CONFIG_CAPS video;
    AUDIO_STREAM_CONFIG_CAPS audio;
};

// Returns nothing when the call does not answer S_OK or leaves no type. The type is taken over
// into the result before its record is deleted.
std::optional<Capability> CapabilityAt(IAMStreamConfig& config, int index)
{
    AM_MEDIA_TYPE* type = nullptr;
    CapsRecord caps{};
    if (config.GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK || !type)
        return std::nullopt;
    Capability capability{MediaType(*type), caps.video};
    DeleteMediaTypeRecord(type);
    return capability;
}

// The text is also used to compare formats in ReadFields, so whatever is left out here does not
// tell two formats of one subtype apart.
std::string Describe(const AM_MEDIA_TYPE& type)
{
    const MediaType copy(type);
    if (const BITMAPINFOHEADER* header = copy.VideoBitmapHeader()) {
        const auto subtype = VideoSubtypeOfGuid(type.subtype);
        const std::string name = subtype ? std::string(InfoOf(*subtype).name) : "Video";
        // A negative biHeight marks a top-down picture; the sign is dropped for display.
        return name + " " + std::to_string(header->biWidth) + "x" + std::to_string(std::abs(header->biHeight));
    }
    if (const WAVEFORMATEX* wave = copy.WaveFormat()) {
        const std::string channels = wave->nChannels == 1   ? "mono"
                                     : wave->nChannels == 2 ? "stereo"
                                                            : std::to_string(wave->nChannels) + " channels";
        const std::string rate = std::to_string(wave->nSamplesPerSec) + " Hz, ";
        if (wave->wFormatTag == WAVE_FORMAT_PCM)
            return rate + std::to_string(wave->wBitsPerSample) + " bit, " + channels;
        return std::to_string(wave->nAvgBytesPerSec * 8 / 1000) + " kbit/s, " + rate + channels;
    }
    return "Format";
}

// Intervals are in units of 100 ns: 333333 gives 10000000 / 333333, rounded to 30. An interval of
// zero or less gives 0, which stands for no known rate.
int FramesPerSecond(REFERENCE_TIME interval)
{
    return interval > 0 ? static_cast<int>(std::lround(double(UNITS) / double(interval))) : 0;
}

} // namespace

HRESULT StreamConfigPropertyPage::SetObjects(ULONG count, IUnknown** objects)
{
    config_ = nullptr;
    for (ULONG i = 0; i < count && objects && !config_; ++i)
        if (objects[i])
            objects[i]->QueryInterface(IID_IAMStreamConfig, config_.PutVoid());
    return S_OK;
}

std::vector<winapi::DialogField> StreamConfigPropertyPage::ReadFields()
{
    format_ = -1;
    frameRate_ = 0;
    changed_ = false;
    int count = 0, size = 0;
    if (!config_ || config_->GetNumberOfCapabilities(&count, &size) != S_OK || count <= 0)
        return {};
    // The record size the stream reports tells video from audio.
    video_ = size == static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    AM_MEDIA_TYPE* current = nullptr;
    std::optional<MediaType> now;
    if (config_->GetFormat(&current) == S_OK && current) {
        now.emplace(*current);
        DeleteMediaTypeRecord(current);
    }

    winapi::DialogField format;
    format.name = "Format";
    for (int i = 0; i < count; ++i) {
        const auto capability = CapabilityAt(*config_, i);
        format.choices.push_back(capability ? Describe(capability->type.Get()) : "?");
        // The current format is the first capability of the same kind, size and depth.
        if (now && capability && format_ < 0 && capability->type->subtype == now->Get().subtype &&
            Describe(capability->type.Get()) == Describe(now->Get()))
            format_ = i;
    }
    // With no match the first capability is preselected, and format_ follows, so that changing
    // only the rate still has a capability to apply to.
    format.value = std::max(format_, 0);
    format_ = format.value;
    std::vector<winapi::DialogField> fields{format};
    if (video_) {
        const auto capability = CapabilityAt(*config_, format_);
        winapi::DialogField rate;
        rate.name = "Frame Rate";
        rate.value = FramesPerSecond(now ? FrameIntervalOf(now->Get()) : 0);
        // The longest interval gives the lowest rate and the shortest gives the highest: 2000000
        // and 333333 become 5 and 30.
        rate.minimum = capability ? FramesPerSecond(capability->video.MaxFrameInterval) : 0;
        rate.maximum = capability ? FramesPerSecond(capability->video.MinFrameInterval) : 0;
        // std::clamp needs a lower bound no greater than the upper one. If the shortest interval
        // is unknown, maximum is 0 and the rate becomes 0 too.
        rate.value = std::clamp(rate.value, std::min(rate.minimum, rate.maximum), rate.maximum);
        frameRate_ = rate.value;
        fields.push_back(rate);
    }
    return fields;
}

HRESULT StreamConfigPropertyPage::WriteField(std::size_t index, const winapi::DialogField& field,
                                             const winapi::DialogField&)
{
    if (index == 0)
        format_ = field.value;
    else
        frameRate_ = field.value;
    changed_ = true;
    return S_OK;
}

HRESULT StreamConfigPropertyPage::FinishApply()
{
    if (!changed_ || !config_)
        return S_OK;
    changed_ = false;
    // Fetched anew for the chosen index, so the type starts with the capability's own interval,
    // which stays when frameRate_ is 0.
    auto capability = CapabilityAt(*config_, format_);
    if (!capability)
        return E_INVALIDARG;
    if (video_ && frameRate_ > 0) {
        const auto wanted = static_cast<REFERENCE_TIME>(std::llround(double(UNITS) / frameRate_));
        const REFERENCE_TIME fastest = capability->video.MinFrameInterval;
        const REFERENCE_TIME slowest = capability->video.MaxFrameInterval;
        // The rate may have been read for another capability, so it is fitted to the range of this
        // one, provided that range is usable. At 30 frames per second wanted is 333333; a fastest
        // interval of 400000 would raise it to that, which is 25.
        SetFrameInterval(capability->type,
                         fastest > 0 && slowest >= fastest ? std::clamp(wanted, fastest, slowest) : wanted);
    }
    return config_->SetFormat(&capability->type.Get());
}

HRESULT CreateStreamConfigPage(REFIID riid, void** ppv)
{
    ComPtr<StreamConfigPropertyPage> page(new StreamConfigPropertyPage());
    return page->QueryInterface(riid, ppv);
}

} // namespace dshow
