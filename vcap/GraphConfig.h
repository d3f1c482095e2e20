// One complete capture set-up of the capture control: devices and compressors by their
// catalogue names, modes, what the graph is to do, file names and the video compressor's
// own settings. It converts to and from a one-line text of comma-separated Key=Value items
// and a stream form (that text behind a 32-bit little-endian length).
#pragma once

#include "vcap/CaptureModes.h"
#include "vcl/Graphics.h"
#include "vcl/Streams.h"

#include <cstdint>
#include <string>

class TGraphConfig : public TObject {
public:
    TGraphConfig();

    // Every field to its cleared value, except VCompState, which keeps its bytes.
    void Clear();
    std::string SaveGraph() const;
    // Clear, then every field from the text; values that do not read take their defaults.
    void RestoreGraph(const std::string& text);
    bool SaveGraphToStream(TStream* stream) const;
    bool RestoreGraphFromStream(TStream* stream);

    std::string VCapSource;
    std::string ACapSource;
    std::string VComp;
    std::string AComp;
    TACapMode ACapMode{};
    TVCapMode VCapMode{};
    std::string VCompState; // opaque bytes
    bool WantCapture = false;
    bool WantPreview = false;
    bool WantBitmaps = false;
    bool WantAudio = false;
    bool WantDVAudio = false;
    bool WantAudioPreview = true;
    TPixelFormat PixelFormat = pf24bit;
    TDVResolution DVResolution = dvrFull;
    std::string CaptureFileName;
    bool UseTempFile = false;
    std::string TempCaptureFileName;
    bool DoPreallocFile = false;
    std::uint32_t PreallocFileSize = 0;
};
