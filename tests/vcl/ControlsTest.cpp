/*
 * Checks the controls against the Qt widgets that stand behind them, in both directions: a
 * property set on a control must show in its widget, and a change made in the widget must be read
 * back through the control. The fixture gives each test a new form, and a small helper creates
 * controls that the form both owns and shows. Painting is judged by pixels, taken from a rendered
 * PNG, a grab of the widget or the scan lines of a bitmap. Fonts are checked by the family and
 * size that Qt resolves, so those tests depend on the installed fonts.
 */
#include "VclFixture.h"
#include "support/FormSnapshot.h"
#include "vcl/CSpin.h"
#include "vcl/ExtCtrls.h"
#include "vcl/QtBridge.h"
#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <cstring>

namespace {

// Tests keep plain pointers and free nothing: the application object owns the form, and the form
// owns what Make creates.
class Controls : public VclFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the form below takes app as its owner.
        VclFixture::SetUp();
        form = new TForm(app.get());
        form->SetBounds(0, 0, 400, 300);
    }
    template <class T>
    T* Make()
    {
        // Owner and parent are separate links. The owner passed here governs lifetime and lookup
        // by name, while Parent places the control inside the form.
        auto* c = new T(form);
        c->Parent = form;
        return c;
    }
    TForm* form = nullptr;
};

TEST_F(Controls, SpinEditValueRules)
{
    auto* spin = Make<TCSpinEdit>();
    struct Case {
        const char* text;
        int value;
        const char* shownAfter;
    };
    // The whole text must be a number. A leading blank is accepted and kept, but a trailing one is
    // refused; a $ marks hexadecimal, so "$10" is 16. Text that does not parse, or a number too
    // large for an int, gives 0, and the shown text is replaced by "0".
    const Case cases[] = {
        {"12", 12, "12"},   {"-5", -5, "-5"},     {" 7", 7, " 7"}, {"abc", 0, "0"},
        {"7 ", 0, "0"},     {"", 0, "0"},         {"1.5", 0, "0"}, {"$10", 16, "$10"},
        {"99999999999", 0, "0"},
    };
    for (const Case& c : cases) {
        spin->Text = c.text;
        EXPECT_EQ(spin->Value(), c.value) << c.text;
        EXPECT_EQ(spin->Text(), c.shownAfter) << c.text;
        EXPECT_EQ(spin->Editor()->text().toStdString(), c.shownAfter) << c.text;
    }
    // No bounds while both are 0.
    spin->Value = 2000000000;
    EXPECT_EQ(spin->Value(), 2000000000);
    spin->Value = -7;
    EXPECT_EQ(spin->Value(), -7);
    spin->MinValue = 1;
    spin->MaxValue = 10;
    // With bounds 1 to 10, 100 is pulled down to 10 and -3 up to 1.
    spin->Value = 100;
    EXPECT_EQ(spin->Value(), 10);
    spin->Value = -3;
    EXPECT_EQ(spin->Value(), 1);
    // Steps obey the bounds too: 1 + 4 = 5, back to 1, and then 1 - 4 = -3 is held at 1.
    spin->Increment = 4;
    spin->StepUp();
    EXPECT_EQ(spin->Value(), 5);
    spin->StepDown();
    spin->StepDown();
    EXPECT_EQ(spin->Value(), 1);
}

TEST_F(Controls, ComboBoxIsAnEditableDropDown)
{
    auto* combo = Make<TComboBox>();
    auto* qt = static_cast<QComboBox*>(combo->Widget());
    combo->Text = " ";
    combo->Items->Add("Camera A");
    combo->Items->Add("Camera B");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), " ") << "adding items keeps the design text";
    combo->ItemIndex = combo->Items->IndexOf("Camera B");
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "Camera B");
    EXPECT_EQ(qt->currentText().toStdString(), "Camera B");
    // Changes the text on the Qt side, as typing would, so Text and ItemIndex must follow the
    // widget and not a stored copy.
    qt->setEditText(QStringLiteral("typed"));
    EXPECT_EQ(combo->Text(), "typed");
    EXPECT_EQ(combo->ItemIndex(), -1) << "typed text selects nothing";
    // Two items allow only 0 and 1; a larger index clears the selection and raises nothing.
    combo->ItemIndex = 5;
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->Enabled = false;
    EXPECT_FALSE(qt->isEnabled());
    combo->ItemHeight = 13;
    EXPECT_EQ(combo->ItemHeight(), 13);
}

TEST_F(Controls, RadioGroupStartsWithNoItemChosen)
{
    auto* group = Make<TRadioGroup>();
    group->SetBounds(0, 0, 153, 121);
    group->Caption = "選擇效果";
    for (const char* item : {"邊緣化", "底片效果", "正常", "灰階", "停止"})
        group->Items->Add(item);
    EXPECT_EQ(group->ItemIndex(), -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(group->Button(i)->isChecked());
    int clicks = 0;
    group->OnClick = [&](TObject* sender) {
        // The group reports itself as the sender, not the inner button that was clicked.
        EXPECT_EQ(sender, group);
        ++clicks;
    };
    group->Button(3)->click();
    EXPECT_EQ(group->ItemIndex(), 3);
    EXPECT_EQ(clicks, 1);
    group->ItemIndex = 1;
    EXPECT_TRUE(group->Button(1)->isChecked());
    // Qt will not uncheck the chosen button of an exclusive group by a plain setChecked(false), so
    // returning to no choice needs its own handling in the control.
    group->ItemIndex = -1;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(group->Button(i)->isChecked());
    // Buttons share the height below the caption and stay inside the box.
    for (int i = 0; i < 5; ++i) {
        QRect r = group->Button(i)->geometry();
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), 121);
        // The first button has no predecessor to compare with.
        if (i) {
            EXPECT_GT(r.top(), group->Button(i - 1)->geometry().top());
        }
    }
}

TEST_F(Controls, EditMemoCheckBoxAndLabel)
{
    auto* edit = Make<TEdit>();
    edit->Text = "CaptureFile";
    EXPECT_EQ(static_cast<QLineEdit*>(edit->Widget())->text().toStdString(), "CaptureFile");
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    static_cast<QLineEdit*>(edit->Widget())->setText("x"); // programmatic Qt change: not a user edit
    // setText emits textChanged but not textEdited, and OnChange must stay silent for it.
    EXPECT_EQ(changes, 0);

    auto* memo = Make<TMemo>();
    memo->Lines->Add("Memo1");
    memo->Lines->Add("USB Camera");
    // Lines are joined by single line breaks, with none after the last.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(memo->Widget())->toPlainText().toStdString(), "Memo1\nUSB Camera");
    static_cast<QPlainTextEdit*>(memo->Widget())->setPlainText("a\nb\nc");
    // The count comes from the text now in the widget, not from the two lines added earlier.
    EXPECT_EQ(memo->Lines->Count(), 3);

    auto* box = Make<TCheckBox>();
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->Checked = true;
    EXPECT_TRUE(box->Checked());
    // Setting Checked from code fires OnClick when the state changes; assigning the same value
    // again does not.
    EXPECT_EQ(clicks, 1);
    box->Checked = true;
    EXPECT_EQ(clicks, 1);

    auto* label = Make<TLabel>();
    label->Font->Name = "新細明體";
    // A negative height gives the character height in pixels, so -13 becomes a pixel size of 13.
    label->Font->Height = -13;
    // Giving the label a font of its own ends its use of the parent's.
    EXPECT_FALSE(label->ParentFont());
    // QFontInfo describes the font Qt really picked, not the one asked for, so the family below is
    // the installed substitute.
    QFontInfo info(label->Widget()->font());
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_EQ(info.family().toStdString(), "WenQuanYi Micro Hei");
    label->Caption = "視訊選擇 and a caption much longer than the box";
    EXPECT_GT(label->Width(), 200) << "a label grows to its caption at run time";
    EXPECT_GE(label->Height(), 13);
}

TEST_F(Controls, FontsMapToInstalledFamiliesWithACjkFallback)
{
    form->Font->Name = "MS Sans Serif";
    form->Font->Height = -11;
    QFont font = form->Widget()->font();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.families().value(0).toStdString(), "DejaVu Sans");
    EXPECT_TRUE(font.families().contains(QStringLiteral("WenQuanYi Micro Hei")));
    for (char32_t c : {U'開', U'始', U'選', U'擇'})
        EXPECT_TRUE(QFontMetrics(QFont(QStringLiteral("WenQuanYi Micro Hei"))).inFontUcs4(c));
    auto* button = Make<TButton>();
    EXPECT_TRUE(button->ParentFont());
    // The form's font was set before the button existed, so the button must take it over when it
    // is given its parent.
    EXPECT_EQ(button->Widget()->font().pixelSize(), 11) << "children follow the form's font";
    EXPECT_EQ(button->Font->Height(), -11);
}

TEST_F(Controls, AlignedPanelsFillTheirSides)
{
    auto* right = Make<TPanel>();
    right->SetBounds(0, 0, 100, 10);
    // Alignment keeps the width of 100 but replaces the position and the height of 10.
    right->Align = alRight;
    auto* left = Make<TPanel>();
    left->Width = 50;
    left->Align = alLeft;
    auto* client = Make<TPanel>();
    client->Align = alClient;
    int cw = form->ClientWidth, ch = form->ClientHeight;
    EXPECT_EQ(right->BoundsRect().Left, cw - 100);
    EXPECT_EQ(right->Height(), ch);
    EXPECT_EQ(left->Left(), 0);
    EXPECT_EQ(left->Height(), ch);
    EXPECT_EQ(client->Left(), 50);
    // The client panel gets what the sides leave: 100 on the right and 50 on the left.
    EXPECT_EQ(client->Width(), cw - 150);
    // A new client width must realign at once: 600 - 100 = 500 for the right panel's edge and 600
    // - 150 = 450 for the middle.
    form->ClientWidth = 600;
    EXPECT_EQ(right->Left(), 500);
    EXPECT_EQ(client->Width(), 450);
    EXPECT_EQ(right->Widget()->geometry(), QRect(500, 0, 100, ch));
}

// Paints only a 10 x 10 corner, so the rest of the control shows whether its Color was filled in
// first.
class TPaintedControl : public TCustomControl {
public:
    explicit TPaintedControl(TComponent* owner) : TCustomControl(owner) {}

protected:
    void Paint() override
    {
        Canvas->Brush->Color = clRed;
        Canvas->FillRect(Rect(0, 0, 10, 10));
    }
};

TEST_F(Controls, CustomControlPaintsItsColourAndThenItsCanvas)
{
    auto* control = Make<TPaintedControl>();
    control->SetBounds(20, 30, 40, 40);
    control->Color = clBlue;
    form->Show();
    std::string png = std::string(VCL_TEST_OUTPUT_DIR) + "/PaintedControl.png";
    ASSERT_TRUE(testsupport::RenderToPng(*form, png));
    QImage image(QString::fromStdString(png));
    // The control starts at (20, 30), so this is its point (5, 5), inside the red square; (50, 60)
    // is its point (30, 30), outside it.
    EXPECT_EQ(image.pixelColor(25, 35), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(50, 60), QColor(0, 0, 255));
    EXPECT_EQ(control->Canvas->Handle(), nullptr) << "a control's canvas has no pixel buffer of its own";
}

// A 4 x 3 picture whose pixel (x, y) has its own colour, shifted by `tint`.
void PaintQuads(TBitmap& bitmap, TPixelFormat format, int tint)
{
    bitmap.PixelFormat = format;
    bitmap.SetSize(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Red sits in the low byte and blue in the high one. Pixel (3, 2) with tint 50 has red
            // 230, green 200 and blue 150. A tint above 75 would carry red past 255 into green.
            bitmap.Canvas->Brush->Color = static_cast<TColor>((200 - tint) << 16 | (y * 100) << 8 | (x * 60 + tint)); // 0x00BBGGRR
            bitmap.Canvas->FillRect(Rect(x, y, x + 1, y + 1));
        }
}

// The formula of PaintQuads in Qt's red, green, blue order; change both together.
QColor QuadColour(int x, int y, int tint) { return QColor(x * 60 + tint, y * 100, 200 - tint); }

TEST_F(Controls, AnImageShowsEachNewPictureInItsBox)
{
    auto* image = Make<TImage>();
    image->SetBounds(10, 10, 40, 30);
    image->Stretch = true;
    form->Show();
    // Each widget pixel is traced to its source pixel by integer division: in a box 40 wide, x =
    // 39 gives 39 * 4 / 40 = 3. Exact equality means that stretching must repeat pixels and not
    // blend them.
    auto shows = [&](int tint, int width, int height) {
        const QImage shown = image->Widget()->grab().toImage();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (shown.pixelColor(x, y) != QuadColour(x * 4 / width, y * 3 / height, tint))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        return ::testing::AssertionSuccess();
    };
    // Pictures of one size after another (each must replace what the box showed), a 32-bit
    // one, then the box resized.
    TBitmap bitmap;
    for (const auto& [format, tint] : {std::pair{pf24bit, 0}, std::pair{pf24bit, 30}, std::pair{pf32bit, 50}}) {
        PaintQuads(bitmap, format, tint);
        image->Picture->Assign(&bitmap);
        EXPECT_TRUE(shows(tint, 40, 30)) << "tint " << tint;
    }
    // Pixels written through the scan lines of the picture it holds show too.
    TBitmap* held = image->Picture->Bitmap;
    // The last Assign left a 32-bit picture, so a row is 4 * 4 = 16 bytes; a 24-bit row of this
    // width has only 12 bytes of pixels.
    for (int y = 0; y < 3; ++y)
        std::memset(held->ScanLine[y], 0x80, 16);
    const QImage grey = image->Widget()->grab().toImage();
    EXPECT_EQ(grey.pixelColor(39, 29), QColor(0x80, 0x80, 0x80));
    PaintQuads(*held, pf32bit, 50);
    // The box is now twice the picture's size each way, so a scaled copy kept from the 40 x 30 box
    // would fail.
    image->SetBounds(10, 10, 8, 6);
    EXPECT_TRUE(shows(50, 8, 6));
    // Unstretched, the picture keeps its size in the top left corner.
    image->Stretch = false;
    EXPECT_TRUE(shows(50, 4, 3));
}

TEST_F(Controls, BitmapCanvasDrawsIntoTheScanLines)
{
    TBitmap bitmap;
    bitmap.PixelFormat = pf24bit;
    bitmap.SetSize(8, 8);
    bitmap.Canvas->Brush->Color = clRed;
    // The right and bottom edges are excluded, so columns and rows 2 and 3 are filled. Row 3 is
    // the last red one, and column 5 lies outside.
    bitmap.Canvas->FillRect(Rect(2, 2, 4, 4));
    auto* row = static_cast<std::uint8_t*>(static_cast<void*>(bitmap.ScanLine[3]));
    EXPECT_EQ(row[3 * 3 + 0], 0);
    EXPECT_EQ(row[3 * 3 + 2], 255);
    EXPECT_EQ(row[3 * 5 + 2], 0);
    bitmap.Canvas->Font->Color = clWhite;
    bitmap.Canvas->Brush->Style = bsClear;
    bitmap.Canvas->TextOut(0, 0, "開");
    EXPECT_GT(bitmap.Canvas->TextWidth("開始"), bitmap.Canvas->TextWidth("開"));
}

TEST_F(Controls, OwnerDestroysOwnedComponentsAndParentsTheirControls)
{
    auto* panel = Make<TPanel>();
    auto* inner = new TButton(form);
    // Owner and parent differ here: the form owns the button, but the panel shows it.
    inner->Parent = panel;
    inner->Name = "Inner";
    // Names are matched without regard to case.
    EXPECT_EQ(form->FindComponent("inner"), inner);
    EXPECT_EQ(panel->ControlCount(), 1);
    delete panel; // takes its child control with it
    // The button must also leave its owner's list, or the form would later reach a destroyed
    // object.
    EXPECT_EQ(form->FindComponent("Inner"), nullptr);
    EXPECT_EQ(form->ControlCount(), 0);
}

} // namespace
