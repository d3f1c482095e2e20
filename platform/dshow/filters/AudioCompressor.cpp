/*
 * Wraps an audio encoder as a compressor filter whose output format can be chosen through
 * IAMStreamConfig. The coder's formats are listed once, in formats_, with their media types at the
 * same indexes in types_, and chosen_ is an index into both. The choice decides which type is
 * offered first and how large the buffers are, but the encoder itself is made for the type the
 * output pin is connected with. chosen_ is guarded by choiceLock_.
 */
#include "dshow/filters/AudioCompressor.h"

#include "dshow/core/Errors.h"
#include "dshow/core/PcmMediaTypes.h"
#include "dshow/core/PropertyPageList.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace dshow {
namespace {

// The coders take 16-bit samples.
std::optional<PcmMode> Pcm16ModeOf(const AM_MEDIA_TYPE& type)
{
    const std::optional<PcmMode> mode = PcmModeOf(type);
    return mode && mode->bitsPerSample == 16 && mode->channels > 0 ? mode : std::nullopt;
}

// Rate and channel count must be equal because the input is neither resampled nor remixed to reach
// a format.
bool Fits(const AviAudioFormat& format, const PcmMode& input)
{
    return format.samplesPerSec == input.samplesPerSec && format.channels == input.channels;
}

std::vector<MediaType> TypesOf(const std::vector<AviAudioFormat>& formats)
{
    std::vector<MediaType> types;
    for (const AviAudioFormat& format : formats)
        types.push_back(CompressedAudioType(format));
    return types;
}

// CD quality stereo where the coder offers it: what a capture usually wants.
std::size_t DefaultChoice(const std::vector<AviAudioFormat>& formats)
{
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i].samplesPerSec == 44100 && formats[i].channels == 2)
            return i;
    // Falls back to the first format, so the list must not be empty by the time the choice is used
    // as an index.
    return 0;
}

} // namespace

MediaType CompressedAudioType(const AviAudioFormat& format)
{
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.formatTag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSec;
    wave.nAvgBytesPerSec = format.avgBytesPerSec;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    // Other formats are described by the plain header alone.
    if (format.formatTag != kWaveFormatImaAdpcm)
        return MakeAudioType(wave);
    // IMA ADPCM carries its samples per block after the header.
    const WORD samplesPerBlock = static_cast<WORD>(format.samplesPerBlock);
    BYTE extra[sizeof samplesPerBlock];
    // Copied as raw bytes because MakeAudioType takes the extra format data as a byte array.
    std::memcpy(extra, &samplesPerBlock, sizeof samplesPerBlock);
    return MakeAudioType(wave, extra);
}

// Each initialiser reads members set before it: formats_ needs info_, and types_ and chosen_ need
// formats_. Members are initialised in the order of their declaration, so that order has to match.
AudioCompressor::AudioCompressor(AudioEncoderInfo encoder)
    : CompressorFilter(CLSID_AudioCompressorFilter), info_(std::move(encoder)),
      formats_(AudioEncoderOutputFormats(info_.codec)), types_(TypesOf(formats_)), chosen_(DefaultChoice(formats_))
{
}

HRESULT AudioCompressor::QueryExtraInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMStreamConfig) {
        *ppv = static_cast<IAMStreamConfig*>(this);
    } else if (riid == IID_ISpecifyPropertyPages) {
        *ppv = static_cast<ISpecifyPropertyPages*>(this);
    } else {
        return CompressorFilter::QueryExtraInterface(riid, ppv);
    }
    // Reached only for the two interfaces handled here; the base class does its own counting.
    AddRef();
    return S_OK;
}

HRESULT AudioCompressor::GetPages(CAUUID* pages) { return CopyPropertyPages({CLSID_StreamConfigPropertyPage}, pages); }

std::size_t AudioCompressor::Chosen() const
{
    // Returns a copy taken under the lock, so callers work with one consistent index even if
    // SetFormat runs meanwhile.
    std::lock_guard lock(choiceLock_);
    return chosen_;
}

HRESULT AudioCompressor::CheckInputType(const AM_MEDIA_TYPE& type)
{
    const std::optional<PcmMode> input = Pcm16ModeOf(type);
    if (!input)
        return S_FALSE;
    // Input is accepted if it suits some format of the coder, not just the chosen one, so a choice
    // does not restrict what can be connected upstream.
    return std::any_of(formats_.begin(), formats_.end(), [&](const auto& f) { return Fits(f, *input); }) ? S_OK
                                                                                                         : S_FALSE;
}

std::vector<MediaType> AudioCompressor::OutputTypesFor(const MediaType& input)
{
    const std::optional<PcmMode> pcm = Pcm16ModeOf(input.Get());
    if (!pcm)
        return {};
    // The chosen format first, then the others this input can become.
    const std::size_t chosen = Chosen();
    std::vector<MediaType> types;
    // A choice that does not suit the input is left out: with 44,100 Hz stereo chosen and 48,000
    // Hz stereo coming in, only the 48,000 Hz stereo formats are offered.
    if (Fits(formats_[chosen], *pcm))
        types.push_back(types_[chosen]);
    for (std::size_t i = 0; i < formats_.size(); ++i)
        if (i != chosen && Fits(formats_[i], *pcm))
            types.push_back(types_[i]);
    return types;
}

HRESULT AudioCompressor::DecideBufferSize(ALLOCATOR_PROPERTIES& props)
{
    // A packet is at most a tenth of a second of coded audio; a spare buffer carries the
    // packets that come out of one input buffer besides the last.
    props.cBuffers = std::max<LONG>(props.cBuffers, 3);
    // At 16,000 bytes per second this asks for 1,600 + 4,096 = 5,696 bytes; a larger size already
    // requested is kept.
    props.cbBuffer = std::max<LONG>(props.cbBuffer, static_cast<LONG>(formats_[Chosen()].avgBytesPerSec / 10 + 4096));
    return S_OK;
}

HRESULT AudioCompressor::MakeEncoder(std::unique_ptr<AudioEncoder>& encoder)
{
    // Looks up the connected type rather than chosen_, since the connection may have settled on
    // one of the other types offered.
    for (std::size_t i = 0; i < types_.size(); ++i)
        if (types_[i] == Output().ConnectionType())
            return AudioEncoder::Create(info_.codec, formats_[i], encoder);
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AudioCompressor::SetFormat(AM_MEDIA_TYPE* mt)
{
    if (!mt)
        return E_POINTER;
    const MediaType wanted(*mt);
    // Only an exact match with a listed type is accepted, which is what lets the position in
    // types_ serve as the choice.
    const auto found = std::find(types_.begin(), types_.end(), wanted);
    if (found == types_.end())
        return VFW_E_INVALIDMEDIATYPE;
    // Held to the end of the method, so the filter cannot leave the stopped state between the
    // check and the change.
    std::lock_guard control(ControlLock());
    if (State() != State_Stopped)
        return VFW_E_NOT_STOPPED;
    {
        // This lock covers the assignment alone. Reconnecting may ask for the output types again,
        // and that takes choiceLock_ through Chosen.
        std::lock_guard lock(choiceLock_);
        chosen_ = static_cast<std::size_t>(found - types_.begin());
    }
    // An existing connection with another type has to be made anew for the choice to take effect.
    // Without a graph the call reports an error, but the choice stays stored for the next
    // connection.
    if (Output().IsConnected() && !(Output().ConnectionType() == wanted)) {
        IFilterGraph* graph = Graph();
        return graph ? graph->Reconnect(&Output()) : VFW_E_NOT_IN_GRAPH;
    }
    return S_OK;
}

HRESULT AudioCompressor::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt)
        return E_POINTER;
    *mt = CreateMediaTypeRecord(types_[Chosen()].Get());
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT AudioCompressor::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = static_cast<int>(formats_.size());
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT AudioCompressor::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps)
        return E_POINTER;
    // An index past the end is how a caller finds the end of the list, so it gets S_FALSE and not
    // an error.
    if (index < 0 || index >= static_cast<int>(formats_.size()))
        return S_FALSE;
    const AviAudioFormat& format = formats_[static_cast<std::size_t>(index)];
    *mt = CreateMediaTypeRecord(types_[static_cast<std::size_t>(index)].Get());
    if (!*mt)
        return E_OUTOFMEMORY;
    AUDIO_STREAM_CONFIG_CAPS record{};
    record.guid = MEDIATYPE_Audio;
    // Each capability stands for a single fixed format, so minimum and maximum agree; the choice
    // lies between indexes, not within a range.
    record.MinimumChannels = record.MaximumChannels = format.channels;
    record.ChannelsGranularity = 1;
    record.MinimumBitsPerSample = record.MaximumBitsPerSample = format.bitsPerSample;
    record.MinimumSampleFrequency = record.MaximumSampleFrequency = format.samplesPerSec;
    record.SampleFrequencyGranularity = 1;
    // caps is a plain byte pointer with no promised alignment, so the finished record is copied in
    // rather than written through a cast.
    std::memcpy(caps, &record, sizeof record);
    return S_OK;
}

HRESULT CreateAudioCompressor(const AudioEncoderInfo& encoder, REFIID riid, void** ppv)
{
    // The local reference ends on return, so the filter survives only if the query succeeds and
    // gives the caller a reference.
    ComPtr<AudioCompressor> filter(new AudioCompressor(encoder));
    return filter->QueryInterface(riid, ppv);
}

} // namespace dshow
