// The capture control's message table and the titles of its dialog kinds. The texts are
// the control's own and fixed; "%x" stands for a result code in upper-case hexadecimal.
#pragma once

#include "vcap/CaptureDialogKinds.h"

#include <array>

namespace VCapStrings {

inline constexpr char _rsDShowCapture[] = "DirectShow - Capture";
// The question StartCapture asks when called with confirm; any answer but Yes abandons the
// capture.
inline constexpr char _rsStartCapture[] = "Starting capture!";
inline constexpr char _rsCantMakeGraphBuilder[] = "Can't init graph builder. Probably DirectShow is not installed!";
inline constexpr char _rsCantCreateVCaptureFilter[] =
    "Error %x.\r\nCan't create video capture filter - propably you havn't video capture device!";
inline constexpr char _rsCantMakeGraph[] = "Can't init graph. Probably DirectShow is not installed!";
inline constexpr char _rsCantSetFilterGraph[] = "Can't set filter graph!";
inline constexpr char _rsCantAddVFilterToGraph[] = "Error %x: Can't add video capture filter into graph!";
inline constexpr char _rsCantFindVStreamConfig[] = "Error %x: Can't find VCapture:IAMStreamConfig!";
inline constexpr char _rsCantAddDVDecoder[] = "Can't add DV Decoder";
inline constexpr char _rsCantAddDVSplitter[] = "Can't add DV Splitter";
inline constexpr char _rsCantMakeACapFilter[] = "Can't create audio capture filter!";
inline constexpr char _rsCantAddAFilterToGraph[] = "Error %x: Can't add audio capture filter into graph!";
inline constexpr char _rsCantFindAStreamConfig[] = "Can't find ACapture:IAMStreamConfig!";
inline constexpr char _rsEmptyFileName[] = "Capture filename required!";
inline constexpr char _rsFailedToAllocFileSize[] = "Can't allocate space for capture file! Disk full?";
// Raised for two different steps: connecting the DV source to its decoder, and connecting the
// video to the multiplexer.
inline constexpr char _rsCantRenderVCaptureStream[] = "Can't render video capture stream!";
// Stands for any failed step of InsertTee: creating the tee, adding it to the graph or connecting
// it to the source.
inline constexpr char _rsCantAddSmartTee[] = "Can't add SmartTee";
inline constexpr char _rsCantAddInfTee[] = "Can't add InfiniteTee";
// Raised when the multiplexer and file writer can't be set up, and also shown by StartCapture when
// the file turns out not to be writable.
inline constexpr char _rsCantSetCaptureFile[] = "Can't set capture file!";
inline constexpr char _rsCantRenderACaptureStream[] = "Can't render audio capture stream!";
inline constexpr char _rsCantRenderPreviewStream[] = "Can't render preview stream!";
inline constexpr char _rsCantRenderAPreviewStream[] = "Can't render audio preview stream!";
// Only shown, not raised: BuildGraph carries on and the graph counts as built.
inline constexpr char _rsThisGraphCantPreview[] = "This graph cannot preview!";
// When the pin refuses the new format, ApplyFrameRate shows this text with the result code and
// then the next one. When there is no usable format or rate, only the next one appears.
inline constexpr char _rsCantSetPreviewFrameRate[] = "%x: can't set preview frame rate!";
inline constexpr char _rsCantSetCaptureFrameRate[] = "Cannot set frame rate for capture!";
inline constexpr char _rsCantInstallSampleGrabber[] = "Can't install SampleGrabber. Probably wrong color depth used?";
inline constexpr char _rsSetMasterStreamFailed[] = "SetMasterStream failed!";
inline constexpr char _rsCantRunPreviewGraph[] = "Error %x: Cannot run preview graph!";
inline constexpr char _rsCantStopPreviewGraph[] = "Error %x: Cannot stop preview graph!";
inline constexpr char _rsCantGetMediaControl[] = "Error %x: Can't get IMediaControl!";
// With a result of 8007001F this reads "Error 8007001F: Cannot run graph!". A text with "%x" needs
// the real code passed along with it; those without get 0.
inline constexpr char _rsCantRunGraph[] = "Error %x: Cannot run graph!";
inline constexpr char _rsCantStopGraph[] = "Error %x: Cannot stop graph!";
inline constexpr char _rsCantSaveCaptureFile[] =
    "Error %x: Can't save capture file! The capture is kept in the temporary file.";

// Indexed by dialog kind, so the order must follow the cd constants of CaptureDialogKinds.h. The
// last title, "Audio Compressor", sits at index 13 for cdACOMPRESSION.
inline constexpr std::array<const char*, 14> DialogTitles{
    "Video Format",         "Video Source",     "Video Display",       "Video Capture Filter",
    "Video Crossbar",       "TV Tuner",         "Audio Capture Filter", "Audio Crossbar",
    "TV Audio",             "Video Capture Pin", "Video Preview Pin",  "Audio Capture Pin",
    "Video Compressor",     "Audio Compressor",
};
// Stops the build when a title is added or dropped without the kinds following, as long as
// cdACOMPRESSION stays the last kind. It checks the count only; two swapped titles would still
// compile.
static_assert(DialogTitles.size() == cdACOMPRESSION + 1);

} // namespace VCapStrings
