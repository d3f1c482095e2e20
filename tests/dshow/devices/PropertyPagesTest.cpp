// The capture devices' property pages shown in a property frame through the dialog
// service: what they show, that Cancel changes nothing, and that OK applies the edits.
#include "dshow/devices/DeviceTestSupport.h"

#include "com/PropertyFrame.h"
#include "com/Runtime.h"
#include "dshow/Registration.h"
#include "dshow/devices/CaptureDeviceIds.h"
#include "dshow/devices/VirtualMicrophone.h"
#include "dshow/filters/AudioCompressor.h"
#include "dshow/core/DShow.h"
#include "winapi/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using devicetest::BindVideoDevice;
using devicetest::PinInterface;
using winapi::DialogAnswer;
using winapi::DialogField;
using winapi::DialogRequest;

// Shows the frame of `object`'s own pages and answers it with `edit` applied to the
// fields it showed (no edit: Cancel). Returns the request the frame made.
DialogRequest ShowPages(IUnknown* object, void (*edit)(std::vector<DialogField>&) = nullptr)
{
    ComPtr<ISpecifyPropertyPages> specify;
    EXPECT_EQ(object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid()), S_OK);
    CAUUID pages{};
    EXPECT_EQ(specify->GetPages(&pages), S_OK);

    // The service answers before it sees the request, so first learn the fields.
    winapi::ScriptedDialogs probe;
    {
        winapi::ScopedDialogService installed(probe);
        probe.ExpectResult(IDCANCEL);
        EXPECT_EQ(OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0,
                                         nullptr),
                  S_OK);
    }
    DialogRequest shown = probe.Requests().at(0);
    if (edit) {
        winapi::ScriptedDialogs dialogs;
        winapi::ScopedDialogService installed(dialogs);
        DialogAnswer answer;
        answer.result = IDOK;
        answer.fields = shown.fields;
        edit(answer.fields);
        dialogs.Expect(answer);
        OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr);
    }
    CoTaskMemFree(pages.pElems);
    return shown;
}

DialogField* Named(std::vector<DialogField>& fields, const std::string& name)
{
    for (DialogField& field : fields)
        if (field.name == name)
            return &field;
    ADD_FAILURE() << "no field " << name;
    static DialogField none;
    return &none;
}

LONG Amplifier(IBaseFilter* camera, LONG property)
{
    ComPtr<IAMVideoProcAmp> amplifier;
    camera->QueryInterface(IID_IAMVideoProcAmp, amplifier.PutVoid());
    LONG value = 0, flags = 0;
    amplifier->Get(property, &value, &flags);
    return value;
}

TEST(PropertyPages, VideoProcAmpPageShowsAndSetsTheAmplifier)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    const LONG contrast = Amplifier(camera.Get(), VideoProcAmp_Contrast);

    DialogRequest shown = ShowPages(camera.Get());
    EXPECT_EQ(shown.kind, winapi::DialogKind::PropertyFrame);
    EXPECT_EQ(shown.pages, std::vector<std::string>{"Video Proc Amp"});
    const DialogField brightness = *Named(shown.fields, "Brightness");
    EXPECT_EQ(brightness.minimum, -100);
    EXPECT_EQ(brightness.maximum, 100);
    EXPECT_EQ(brightness.value, Amplifier(camera.Get(), VideoProcAmp_Brightness)) << "Cancel changed nothing";
    Named(shown.fields, "Hue");

    ShowPages(camera.Get(), [](std::vector<DialogField>& fields) { Named(fields, "Brightness")->value = 40; });
    EXPECT_EQ(Amplifier(camera.Get(), VideoProcAmp_Brightness), 40);
    EXPECT_EQ(Amplifier(camera.Get(), VideoProcAmp_Contrast), contrast);
}

TEST(PropertyPages, StreamFormatPageChoosesTheCapturePinsFormatAndRate)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);

    DialogRequest shown = ShowPages(config.Get());
    EXPECT_EQ(shown.pages, std::vector<std::string>{"Stream Format"});
    const DialogField format = *Named(shown.fields, "Format");
    ASSERT_EQ(static_cast<int>(format.choices.size()), count);
    auto rgb320 = std::find(format.choices.begin(), format.choices.end(), "RGB24 320x240");
    ASSERT_NE(rgb320, format.choices.end());
    EXPECT_NE(format.choices[static_cast<std::size_t>(format.value)], "RGB24 320x240");
    Named(shown.fields, "Frame Rate");

    static int wanted;
    wanted = static_cast<int>(rgb320 - format.choices.begin());
    ShowPages(config.Get(), [](std::vector<DialogField>& fields) {
        Named(fields, "Format")->value = wanted;
        Named(fields, "Frame Rate")->value = 15;
    });
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(config->GetFormat(&now), S_OK);
    EXPECT_EQ(now->subtype, MEDIASUBTYPE_RGB24);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(now->pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 320);
    EXPECT_EQ(vih->AvgTimePerFrame, 666667);
    dshow::DeleteMediaTypeRecord(now);
}

// The same page over audio formats: the microphone's capture pin and an audio compressor.
TEST(PropertyPages, StreamFormatPageChoosesAudioFormats)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> microphone;
    ASSERT_EQ(dshow::CreateVirtualMicrophone(IID_IBaseFilter, microphone.PutVoid()), S_OK);
    const devicetest::CaptureGraph capture;
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), IID_IAMStreamConfig,
                                     config.PutVoid()),
              S_OK);
    DialogRequest shown = ShowPages(config.Get());
    const DialogField format = *Named(shown.fields, "Format");
    EXPECT_EQ(format.choices.size(), 28u);
    EXPECT_EQ(shown.fields.size(), 1u) << "no frame rate for audio";
    static int wanted;
    wanted = static_cast<int>(std::find(format.choices.begin(), format.choices.end(), "22050 Hz, 8 bit, mono") -
                              format.choices.begin());
    ASSERT_LT(wanted, 28);
    ShowPages(config.Get(), [](std::vector<DialogField>& fields) { Named(fields, "Format")->value = wanted; });
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(config->GetFormat(&now), S_OK);
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(now->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, 22050u);
    EXPECT_EQ(wave->wBitsPerSample, 8);
    EXPECT_EQ(wave->nChannels, 1);
    dshow::DeleteMediaTypeRecord(now);

    for (const auto& encoder : dshow::AvailableAudioEncoders()) {
        ComPtr<IBaseFilter> compressor;
        ASSERT_EQ(dshow::CreateAudioCompressor(encoder, IID_IBaseFilter, compressor.PutVoid()), S_OK);
        const DialogRequest formats = ShowPages(compressor.Get());
        ASSERT_FALSE(formats.fields.empty()) << encoder.friendlyName;
        EXPECT_FALSE(formats.fields[0].choices.empty()) << encoder.friendlyName;
        if (encoder.codec == dshow::AudioCodec::Mp3) {
            EXPECT_NE(formats.fields[0].choices[0].find("kbit/s"), std::string::npos) << formats.fields[0].choices[0];
        }
    }
}

TEST(PropertyPages, FrameLeavesOutPagesItCannotMake)
{
    dshow::RegisterClasses();
    ComPtr<IBaseFilter> camera = BindVideoDevice("Virtual Test Camera");
    ASSERT_TRUE(camera);
    const CLSID pages[] = {MakeGuid("00000000-1111-2222-3333-444444444444"), CLSID_VideoProcAmpPropertyPage};
    winapi::ScriptedDialogs dialogs;
    winapi::ScopedDialogService installed(dialogs);
    dialogs.ExpectResult(IDCANCEL);
    IUnknown* object = camera.Get();
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, &object, 2, pages, 0, 0, nullptr), S_OK);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].pages, std::vector<std::string>{"Video Proc Amp"});
}

} // namespace
