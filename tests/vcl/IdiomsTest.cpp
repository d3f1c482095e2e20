// The forms of the viewer are written in the window library's idioms; these must read
// and behave as they do there.
#include "VclFixture.h"
#include "vcl/Vcl.h"

#include <gtest/gtest.h>

namespace {

// A small form built in code, whose children take it as their owner and so need no deleting here.
// The timer's handler only counts, which lets a test see that it fired.
class TIdiomForm : public TForm {
public:
    explicit TIdiomForm(TComponent* owner) : TForm(owner)
    {
        Timer1 = new TTimer(this);
        // Kept off while the form is being built; the test switches it on when it is ready to
        // count ticks.
        Timer1->Enabled = false;
        Timer1->Interval = 1;
        Timer1->OnTimer = vcl::Method(this, &TIdiomForm::Timer1Timer);
        Edit1 = new TEdit(this);
        Edit1->Parent = this;
        RadioGroup1 = new TRadioGroup(this);
        RadioGroup1->Parent = this;
        RadioGroup1->Items->CommaText = "a,b,c";
    }
    void Timer1Timer(TObject*) { ++ticks; }

    TTimer* Timer1;
    TEdit* Edit1;
    TRadioGroup* RadioGroup1;
    int ticks = 0;
};

using Idioms = VclFixture;

TEST_F(Idioms, PropertiesReadAndWriteLikeFields)
{
    TIdiomForm* Form1;
    app->CreateForm(Form1);
    int FrameCount = 41;
    ++FrameCount;
    Form1->Caption = "Frames passed: " + IntToStr(FrameCount);
    EXPECT_EQ(Form1->Caption, "Frames passed: 42");

    TStringList* list = new TStringList;
    list->Add("USB Camera");
    Form1->Edit1->Text = list->Strings[0];
    // The list goes away before the text is read, so the edit must hold its own copy.
    delete list;
    std::string source = Form1->Edit1->Text;
    EXPECT_EQ(source, "USB Camera");
    source = Form1->Edit1->Text;

    int chosen = -2;
    // A switch needs the property to convert to an integer by itself. With three items and none
    // chosen, the index is -1.
    switch (Form1->RadioGroup1->ItemIndex) {
    case -1: chosen = -1; break;
    default: chosen = Form1->RadioGroup1->ItemIndex; break;
    }
    EXPECT_EQ(chosen, -1);
    Form1->RadioGroup1->ItemIndex = 2;
    EXPECT_TRUE(Form1->RadioGroup1->ItemIndex == 2);

    Form1->Timer1->Enabled = true;
    EXPECT_TRUE(RunUntil([&] { return Form1->ticks > 3; }));
    Form1->Timer1->Enabled = false;

    TBitmap* bmp = new TBitmap;
    bmp->PixelFormat = pf24bit;
    bmp->Width = 3;
    bmp->Height = 2;
    for (int y = 0; y < bmp->Height; ++y) {
        // Pixels are stored blue, green, red, so offset 3 * x + 2 is the red byte.
        BYTE* row = (BYTE*)bmp->ScanLine[y];
        for (int x = 0; x < bmp->Width; ++x)
            row[3 * x + 2] = 255;
    }
    auto* image = new TImage(Form1);
    image->Parent = Form1;
    image->Picture->Assign(bmp);
    // Deleting the source first proves that Assign copied the pixels instead of sharing the
    // object.
    delete bmp;
    EXPECT_EQ(image->Picture->Bitmap->Height, 2);
    EXPECT_EQ(((BYTE*)image->Picture->Bitmap->ScanLine[1])[2], 255);
}

} // namespace
