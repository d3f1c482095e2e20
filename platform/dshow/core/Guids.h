// Class, interface, media type and category identifiers with their published values.
#pragma once

#include "winapi/Guid.h"

// Classes
inline constexpr CLSID CLSID_FilterGraph = MakeGuid("E436EBB3-524F-11CE-9F53-0020AF0BA770");
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = MakeGuid("BF87B6E1-8C27-11D0-B3F0-00AA003761C5");
inline constexpr CLSID CLSID_SystemDeviceEnum = MakeGuid("62BE5D10-60EB-11D0-BD3B-00A0C911CE86");
// Smart Tee splits one capture stream into a capture and a preview output and lets preview frames
// go when time is short; the Infinite Tee below feeds all its outputs alike.
inline constexpr CLSID CLSID_SmartTee = MakeGuid("CC58E280-8AA1-11D1-B3F1-00AA003761C5");
inline constexpr CLSID CLSID_InfTee = MakeGuid("F8388A40-D5BB-11D0-BE5A-0080C706568E");
inline constexpr CLSID CLSID_NullRenderer = MakeGuid("C1F400A4-3F08-11D3-9F0B-006008039E37");
inline constexpr CLSID CLSID_SampleGrabber = MakeGuid("C1F400A0-3F08-11D3-9F0B-006008039E37");
inline constexpr CLSID CLSID_DVSplitter = MakeGuid("4EB31670-9FC6-11CF-AF6E-00AA00B67A42");
inline constexpr CLSID CLSID_DVVideoCodec = MakeGuid("B1B77C00-C3E4-11CF-AF79-00AA00B67A42");
// The AVI multiplexer only arranges the file's bytes; a writer such as CLSID_FileWriter has to
// follow it to put them on disk.
inline constexpr CLSID CLSID_AviDest = MakeGuid("E2510970-F137-11CE-8B67-00AA00A3F1A6");
inline constexpr CLSID CLSID_FileWriter = MakeGuid("8596E5F0-0DA5-11D0-BD21-00A0C911CE86");
inline constexpr CLSID CLSID_VideoRenderer = MakeGuid("70E102B0-5556-11CE-97C0-00AA0055595A");
inline constexpr CLSID CLSID_Colour = MakeGuid("1643E180-90F5-11CE-97D5-00AA0055595A");
inline constexpr CLSID CLSID_AudioRender = MakeGuid("E30629D1-27E5-11CE-875D-00608CB78066");
// Plays through DirectSound, where CLSID_AudioRender uses the waveOut functions.
inline constexpr CLSID CLSID_DSoundRender = MakeGuid("79376820-07D0-11CF-A24D-0020AFD79767");

// Device categories of the system device enumerator
inline constexpr CLSID CLSID_VideoInputDeviceCategory = MakeGuid("860BB310-5D01-11D0-BD3B-00A0C911CE86");
// This and the two compressor categories differ in one digit of the first group (762, 760, 761),
// so a slip can pick another real category rather than none.
inline constexpr CLSID CLSID_AudioInputDeviceCategory = MakeGuid("33D9A762-90C8-11D0-BD43-00A0C911CE86");
inline constexpr CLSID CLSID_VideoCompressorCategory = MakeGuid("33D9A760-90C8-11D0-BD43-00A0C911CE86");
inline constexpr CLSID CLSID_AudioCompressorCategory = MakeGuid("33D9A761-90C8-11D0-BD43-00A0C911CE86");

// Interfaces
inline constexpr IID IID_IPersist = MakeGuid("0000010C-0000-0000-C000-000000000046");
// The 56A868xx identifiers differ in the last two digits of the first group: B1 is media control,
// B4 video window, B6 media event. A wrong digit still compiles and can ask for another interface.
inline constexpr IID IID_IBaseFilter = MakeGuid("56A86895-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IPin = MakeGuid("56A86891-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IEnumPins = MakeGuid("56A86892-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IEnumMediaTypes = MakeGuid("89C31040-846B-11CE-97D3-00AA0055595A");
inline constexpr IID IID_IEnumFilters = MakeGuid("56A86893-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IFilterGraph = MakeGuid("56A8689F-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IGraphBuilder = MakeGuid("56A868A9-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaControl = MakeGuid("56A868B1-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaEvent = MakeGuid("56A868B6-0AD4-11CE-B03A-0020AF0BA770");
// IMediaEventEx extends IMediaEvent but has an identifier of its own, so an object has to answer
// for both.
inline constexpr IID IID_IMediaEventEx = MakeGuid("56A868C0-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IVideoWindow = MakeGuid("56A868B4-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_ICaptureGraphBuilder2 = MakeGuid("93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D");
inline constexpr IID IID_ICreateDevEnum = MakeGuid("29840822-5B84-11D0-BD3B-00A0C911CE86");
inline constexpr IID IID_IAMStreamConfig = MakeGuid("C6E13340-30AC-11D0-A18C-00A0C9118956");
inline constexpr IID IID_IAMStreamControl = MakeGuid("36B73881-C2C8-11CF-8B46-00805F6CEF60");
inline constexpr IID IID_IAMDroppedFrames = MakeGuid("C6E13344-30AC-11D0-A18C-00A0C9118956");
inline constexpr IID IID_IAMVfwCaptureDialogs = MakeGuid("D8D715A0-6E5E-11D0-B3F0-00AA003761C5");
inline constexpr IID IID_IAMVfwCompressDialogs = MakeGuid("D8D715A3-6E5E-11D0-B3F0-00AA003761C5");
inline constexpr IID IID_ISpecifyPropertyPages = MakeGuid("B196B28B-BAB4-101A-B69C-00AA00341D07");
inline constexpr IID IID_IAMTVTuner = MakeGuid("211A8766-03AC-11D1-8D13-00AA00BD8339");
inline constexpr IID IID_IAMTVAudio = MakeGuid("83EC1C30-23D1-11D1-99E6-00A0C9560266");
inline constexpr IID IID_IIPDVDec = MakeGuid("B8E8BD60-0BFE-11D0-AF91-00AA00B67A42");
inline constexpr IID IID_IConfigAviMux = MakeGuid("5ACD6AA0-F482-11CE-8B67-00AA00A3F1A6");
inline constexpr IID IID_IConfigInterleaving = MakeGuid("BEE3D220-157B-11D0-BD23-00A0C911CE86");
inline constexpr IID IID_IFileSinkFilter = MakeGuid("A2104830-7C70-11CF-8BCE-00AA00A3F1A6");
inline constexpr IID IID_IFileSinkFilter2 = MakeGuid("00855B90-CE1B-11D0-BD4F-00A0C911CE86");
inline constexpr IID IID_ISampleGrabber = MakeGuid("6B652FFF-11FE-4FCE-92AD-0266B5D7C78F");
// Implemented by the application and called by the grabber, the reverse of IID_ISampleGrabber.
inline constexpr IID IID_ISampleGrabberCB = MakeGuid("0579154A-2B53-4994-B0D0-E773148EFF85");
// Samples arrive through this interface, connections through IPin; InputPin answers for this one
// itself and leaves other identifiers to BasePin.
inline constexpr IID IID_IMemInputPin = MakeGuid("56A8689D-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaSample = MakeGuid("56A8689A-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMemAllocator = MakeGuid("56A8689C-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IReferenceClock = MakeGuid("56A86897-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaFilter = MakeGuid("56A86899-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IAMVideoProcAmp = MakeGuid("C6E13360-30AC-11D0-A18C-00A0C9118956");
inline constexpr IID IID_IAMCameraControl = MakeGuid("C6E13370-30AC-11D0-A18C-00A0C9118956");
inline constexpr IID IID_IKsPropertySet = MakeGuid("31EFAC30-515C-11D0-A9AA-00AA0061BE93");
// Filters raise events through the sink; applications read them back through IMediaEvent.
inline constexpr IID IID_IMediaEventSink = MakeGuid("56A868A2-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IAMCopyCaptureFileProgress = MakeGuid("670D1D20-A068-11D0-B3F0-00AA003761C5");

// Major types
inline constexpr GUID MEDIATYPE_Video = MakeGuid("73646976-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIATYPE_Audio = MakeGuid("73647561-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIATYPE_Interleaved = MakeGuid("73766169-0000-0010-8000-00AA00389B71");
// Not built from a FOURCC; a plain run of bytes whose subtype, such as MEDIASUBTYPE_Avi, names the
// file format.
inline constexpr GUID MEDIATYPE_Stream = MakeGuid("E436EB83-524F-11CE-9F53-0020AF0BA770");

// Subtypes. The FOURCC ones are the FOURCC packed little-endian into Data1 of the
// base GUID XXXXXXXX-0000-0010-8000-00AA00389B71; the RGB ones are not.
inline constexpr GUID MEDIASUBTYPE_RGB1 = MakeGuid("E436EB78-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB4 = MakeGuid("E436EB79-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB8 = MakeGuid("E436EB7A-524F-11CE-9F53-0020AF0BA770");
// Both this and RGB555 take 16 bits a pixel, but green has 6 bits here and 5 there, so reading one
// as the other spoils the colours.
inline constexpr GUID MEDIASUBTYPE_RGB565 = MakeGuid("E436EB7B-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB555 = MakeGuid("E436EB7C-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("E436EB7E-524F-11CE-9F53-0020AF0BA770");
// Same 32 bits a pixel as RGB32, with the fourth byte meaning alpha; its GUID is outside the
// E436EB7x run of the other RGB types.
inline constexpr GUID MEDIASUBTYPE_ARGB32 = MakeGuid("773C9AC0-3274-11D0-B724-00AA006C1A01");
// YUY2, YVYU and UYVY hold the same 4:2:2 samples in different byte order: Y U Y V, Y V Y U and U
// Y V Y.
inline constexpr GUID MEDIASUBTYPE_YUY2 = MakeGuid("32595559-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_YVYU = MakeGuid("55595659-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_UYVY = MakeGuid("59565955-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_Y411 = MakeGuid("31313459-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_Y41P = MakeGuid("50313459-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_Y211 = MakeGuid("31313259-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_YVU9 = MakeGuid("39555659-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_YV12 = MakeGuid("32315659-0000-0010-8000-00AA00389B71");
// I420 and IYUV name the same planar layout under two GUIDs, so code that accepts one should test
// for both. YV12 differs from them in storing the V plane before the U plane.
inline constexpr GUID MEDIASUBTYPE_I420 = MakeGuid("30323449-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_IYUV = MakeGuid("56555949-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_NV12 = MakeGuid("3231564E-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_MJPG = MakeGuid("47504A4D-0000-0010-8000-00AA00389B71");
// The letters are lower case, 0x64 for d and not 0x44; a subtype made from DVSD compares unequal.
inline constexpr GUID MEDIASUBTYPE_dvsd = MakeGuid("64737664-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_dvhd = MakeGuid("64687664-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_dvsl = MakeGuid("6C737664-0000-0010-8000-00AA00389B71");
// Data1 holds the wave format tag, 1 for PCM, instead of four letters.
inline constexpr GUID MEDIASUBTYPE_PCM = MakeGuid("00000001-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_Avi = MakeGuid("E436EB88-524F-11CE-9F53-0020AF0BA770");

// Format block types
inline constexpr GUID FORMAT_None = MakeGuid("0F6417D6-C318-11D0-A43F-00A0C9223196");
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("05589F80-C356-11CE-BF01-00AA0055595A");
// The header behind this one has extra fields before its bitmap header, so the format type must be
// checked before pbFormat is cast; reading it as a FORMAT_VideoInfo block would misplace the
// picture size.
inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("05589F81-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID FORMAT_DvInfo = MakeGuid("05589F84-C356-11CE-BF01-00AA0055595A");

// Pin categories and search directions
inline constexpr GUID PIN_CATEGORY_CAPTURE = MakeGuid("FB6C4281-0353-11D1-905F-0000C0CC16BA");
inline constexpr GUID PIN_CATEGORY_PREVIEW = MakeGuid("FB6C4282-0353-11D1-905F-0000C0CC16BA");
inline constexpr GUID PIN_CATEGORY_STILL = MakeGuid("FB6C428A-0353-11D1-905F-0000C0CC16BA");
// Not a pin category, though DirectShow's ICaptureGraphBuilder2::FindInterface takes it in the
// same parameter: it limits the direction of the search.
inline constexpr GUID LOOK_UPSTREAM_ONLY = MakeGuid("AC798BE0-98E3-11D1-B3F1-00AA003761C5");
inline constexpr GUID LOOK_DOWNSTREAM_ONLY = MakeGuid("AC798BE1-98E3-11D1-B3F1-00AA003761C5");
inline constexpr GUID AMPROPSETID_Pin = MakeGuid("9B00F101-1567-11D1-B3F1-00AA003761C5");

// The GUID of a FOURCC subtype, e.g. FourccSubtype('Y','U','Y','2') == MEDIASUBTYPE_YUY2.
constexpr GUID FourccSubtype(char a, char b, char c, char d)
{
    GUID g = MakeGuid("00000000-0000-0010-8000-00AA00389B71");
    // char may be signed, so going through unsigned char keeps a byte above 0x7F from filling the
    // higher bits with ones. For YUY2 the bytes 59 55 59 32 give 0x32595559.
    g.Data1 = static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
              static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
              static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
              static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
    return g;
}
static_assert(FourccSubtype('Y', 'U', 'Y', '2') == MEDIASUBTYPE_YUY2);
// YUY2 has equal first and third letters, dvsd equal first and fourth, so the two checks together
// catch a swap of any two bytes.
static_assert(FourccSubtype('d', 'v', 's', 'd') == MEDIASUBTYPE_dvsd);
