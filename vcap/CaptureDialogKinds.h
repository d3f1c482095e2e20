// The kinds of settings dialog that capture devices and compressors bring, and a set of
// them (bit n for the kind of ordinal n).
#pragma once

#include <cstdint>

enum TCaptureDialog : std::uint8_t {
    cdVFORMAT,
    cdVSOURCE,
    cdVDISPLAY,
    cdVCAPTURE,
    cdVCROSSBAR,
    cdTVTUNER,
    cdACAPTURE,
    cdACROSSBAR,
    cdTVAUDIO,
    cdVCAPTURE_PIN,
    cdVPREVIEW_PIN,
    cdACAPTURE_PIN,
    cdVCOMPRESSION,
    cdACOMPRESSION,
};

class TCaptureDialogs {
public:
    bool Contains(TCaptureDialog kind) const { return (bits_ >> kind) & 1u; }
    void Include(TCaptureDialog kind) { bits_ = static_cast<std::uint16_t>(bits_ | (1u << kind)); }
    void Clear() { bits_ = 0; }
    bool Empty() const { return bits_ == 0; }
    std::uint16_t Bits() const { return bits_; }

private:
    std::uint16_t bits_ = 0;
};
