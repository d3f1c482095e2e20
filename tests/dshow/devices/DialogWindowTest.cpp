// The virtual cameras' dialogs in the real window: pictures of the test camera's property
// frames and of the legacy camera's format dialog, and their buttons worked as a user
// would, without a modal loop.
#include "dshow/devices/DeviceTestSupport.h"

#include "com/PropertyFrame.h"
#include "com/Runtime.h"
#include "support/FormSnapshot.h"
#include "vcl/FieldsDialog.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace {

using devicetest::BindVideoDevice;
using devicetest::PinInterface;

// A dialog service that opens the real window and hands it to the test.
class WindowUser : public winapi::DialogService {
public:
    explicit WindowUser(std::function<void(vcl::FieldsDialog&)> act) : act_(std::move(act)) {}
    winapi::DialogAnswer Show(const winapi::DialogRequest& request) override
    {
        // The window is a local shown without a modal loop, so act_ must finish its work, the
        // closing click included, before it returns; its reference is dead once Show ends.
        vcl::FieldsDialog window(request, nullptr);
        window.show();
        act_(window);
        // QDialog's result starts as Rejected, so a window the test left open is answered as
        // cancelled, just like a click on Cancel.
        return {window.result() == QDialog::Accepted ? IDOK : IDCANCEL, {}, window.Fields()};
    }

private:
    std::function<void(vcl::FieldsDialog&)> act_;
};

// Asks the object for its property pages and opens them in one frame, answered by a WindowUser.
// act runs inside OleCreatePropertyFrame, so its checks are done before this returns. An ASSERT
// that fails in act or here leaves just that function; the calling test goes on.
void ShowFrame(IUnknown* object, std::function<void(vcl::FieldsDialog&)> act)
{
    WindowUser user(std::move(act));
    // Declared after user so that it is destroyed first, while the user it was given still exists.
    winapi::ScopedDialogService installed(user);
    CAUUID pages{};
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(object->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid()), S_OK);
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, &object, pages.cElems, pages.pElems, 0, 0, nullptr),
              S_OK);
    CoTaskMemFree(pages.pElems);
}

// The compiler joins the directory macro to "/", so the macro has to be a quoted string literal.
std::string Picture(const char* name) { return std::string(DIALOG_PICTURES_DIR "/") + name; }

class DialogWindow : public ::testing::Test {
protected:
    DialogWindow()
        : environment_("VIRTUAL_CAPTURE_DEVICES", "camera,legacycamera"), camera(BindVideoDevice("Virtual Test Camera"))
    {
    }

    // Asks the filter itself, past the frame, so a check sees what was really applied. The result
    // is 0 if Get fails without writing a value.
    LONG Amplifier(LONG property, LONG* flags)
    {
        LONG value = 0;
        camera.As<IAMVideoProcAmp>()->Get(property, &value, flags);
        return value;
    }

    // Members are built in this order: the device list has to be in the environment before the
    // camera is looked up. Teardown runs in reverse, so the camera is released first.
    TApplication application;
    devicetest::ScopedEnvironment environment_;
    ComPtr<IBaseFilter> camera;
};

// Brightness 60 goes in with Apply and must outlive Cancel; the Gain edit, made after Apply, must
// be lost.
TEST_F(DialogWindow, FiltersFrameAppliesWhileOpenAndCancelDropsTheRest)
{
    ASSERT_TRUE(camera);
    LONG flags = 0;
    ShowFrame(camera.Get(), [&](vcl::FieldsDialog& frame) {
        EXPECT_TRUE(testsupport::RenderToPng(frame, Picture("property-frame-camera.png")));
        auto* brightness = frame.findChild<QSpinBox*>(QStringLiteral("Brightness"));
        ASSERT_TRUE(brightness);
        brightness->setValue(60);
        frame.Buttons().button(QDialogButtonBox::Apply)->click();
        EXPECT_EQ(Amplifier(VideoProcAmp_Brightness, &flags), 60) << "applied with the frame open";

        auto* gainAuto = frame.findChild<QCheckBox*>(QStringLiteral("Gain Auto"));
        ASSERT_TRUE(gainAuto);
        gainAuto->setChecked(false);
        frame.findChild<QSpinBox*>(QStringLiteral("Gain"))->setValue(30);
        EXPECT_TRUE(testsupport::RenderToPng(frame, Picture("property-frame-camera-edited.png")));
        frame.Buttons().button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(Amplifier(VideoProcAmp_Brightness, &flags), 60);
    Amplifier(VideoProcAmp_Gain, &flags);
    // Gain starts automatic, so the Auto flag shows that unchecking Gain Auto did not reach the
    // camera.
    EXPECT_EQ(flags, VideoProcAmp_Flags_Auto) << "the edit after Apply was cancelled";
}

TEST_F(DialogWindow, CapturePinsFrameChoosesTheFormatOnOk)
{
    ASSERT_TRUE(camera);
    ComPtr<IAMStreamConfig> config = PinInterface<IAMStreamConfig>(camera.Get(), u"Capture");
    ASSERT_TRUE(config);
    ShowFrame(config.Get(), [&](vcl::FieldsDialog& frame) {
        auto* format = frame.findChild<QComboBox*>(QStringLiteral("Format"));
        ASSERT_TRUE(format);
        // findText gives -1 for a missing entry, and setCurrentIndex(-1) would clear the
        // selection, hence the check in between.
        const int rgb = format->findText(QStringLiteral("RGB24 320x240"));
        ASSERT_GE(rgb, 0);
        format->setCurrentIndex(rgb);
        EXPECT_TRUE(testsupport::RenderToPng(frame, Picture("property-frame-capture-pin.png")));
        frame.Buttons().button(QDialogButtonBox::Ok)->click();
    });
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(config->GetFormat(&now), S_OK);
    // GetFormat hands over an allocated record; chosen is built before that is freed, and the
    // checks below read only chosen.
    const dshow::MediaType chosen(*now);
    dshow::DeleteMediaTypeRecord(now);
    EXPECT_EQ(chosen->subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(chosen.VideoBitmapHeader()->biWidth, 320);
    EXPECT_EQ(chosen.VideoBitmapHeader()->biHeight, 240);
}

TEST_F(DialogWindow, LegacyFormatDialogChoosesTheFormat)
{
    ComPtr<IBaseFilter> legacy = BindVideoDevice("Virtual Legacy Camera");
    ASSERT_TRUE(legacy);
    // This dialog is opened by the filter through IAMVfwCaptureDialogs and not as a property
    // frame, so the window user is installed here without ShowFrame.
    WindowUser user([](vcl::FieldsDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Video Format"));
        EXPECT_FALSE(dialog.Buttons().button(QDialogButtonBox::Apply)) << "a driver dialog has no Apply";
        auto* format = dialog.findChild<QComboBox*>(QStringLiteral("Format"));
        ASSERT_TRUE(format);
        // The entries here put the size first, where the capture pin's page puts the subtype
        // first.
        format->setCurrentIndex(format->findText(QStringLiteral("320x240 RGB24")));
        EXPECT_TRUE(testsupport::RenderToPng(dialog, Picture("legacy-format-dialog.png")));
        dialog.Buttons().button(QDialogButtonBox::Ok)->click();
    });
    winapi::ScopedDialogService installed(user);
    ASSERT_EQ(legacy.As<IAMVfwCaptureDialogs>()->ShowDialog(VfwCaptureDialog_Format, nullptr), S_OK);
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(PinInterface<IAMStreamConfig>(legacy.Get(), u"Capture")->GetFormat(&now), S_OK);
    EXPECT_EQ(now->subtype, MEDIASUBTYPE_RGB24);
    dshow::DeleteMediaTypeRecord(now);
}

} // namespace
