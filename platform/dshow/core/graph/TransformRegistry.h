// The transforms intelligent connect may insert between two pins that do not connect
// directly: colour space converter, MJPEG decoder, DV splitter, DV decoder. Filters
// register themselves with the media types they take and give; the graph tries the
// candidates for a type in order of merit and creates them through the class table.
#pragma once

#include "dshow/core/MediaTypes.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dshow {

inline constexpr DWORD MERIT_PREFERRED = 0x800000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;

// GUID_NULL in a field matches anything.
struct MediaTypePattern {
    GUID majorType = GUID_NULL;
    GUID subtype = GUID_NULL;

    bool Matches(const AM_MEDIA_TYPE& type) const;
};

struct TransformEntry {
    CLSID clsid;
    std::u16string name; // the name the filter gets in the graph
    DWORD merit = MERIT_NORMAL;
    std::vector<MediaTypePattern> inputs;
    std::vector<MediaTypePattern> outputs;

    bool TakesAny(const std::vector<MediaType>& types) const;
};

class TransformRegistry {
public:
    static TransformRegistry& Instance();

    // Registers a transform, replacing an entry with the same class.
    void Register(TransformEntry entry);
    void Unregister(REFCLSID clsid);
    std::optional<TransformEntry> Find(REFCLSID clsid) const;
    // Entries that take one of the types, highest merit first (registration order on ties).
    std::vector<TransformEntry> CandidatesFor(const std::vector<MediaType>& types) const;

private:
    mutable std::mutex mutex_;
    std::vector<TransformEntry> entries_;
};

// Registers a transform for the length of a scope and restores what was there before.
class ScopedTransformRegistration {
public:
    explicit ScopedTransformRegistration(TransformEntry entry);
    ~ScopedTransformRegistration();
    ScopedTransformRegistration(const ScopedTransformRegistration&) = delete;
    ScopedTransformRegistration& operator=(const ScopedTransformRegistration&) = delete;

private:
    CLSID clsid_;
    std::optional<TransformEntry> previous_;
};

} // namespace dshow
