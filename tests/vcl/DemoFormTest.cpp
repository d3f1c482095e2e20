/*
 * Loads a complete form from a layout resource and checks that what the layout declares arrives in
 * the controls, their widgets and the event handlers. The form publishes its fields and methods by
 * name and then reads the layout, which fills the pointers and connects the events. Its handlers
 * write to a shared log, from which the tests learn what ran, in what order and often for which
 * sender. The other tests render the form to a PNG and probe single pixels, send mouse events to a
 * widget, or feed in faulty layout text and expect an exception.
 */
#include "VclFixture.h"
#include "support/FormSnapshot.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ExtDlgs.h"
#include "vcl/FormLoader.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <string>
#include <vector>

namespace {

// A custom-drawn control: only its Color shows.
class TDemoArea : public TCustomControl {
public:
    explicit TDemoArea(TComponent* owner) : TCustomControl(owner) {}
};

// The component pointers stay null until the constructor loads the layout. They are plain pointers
// to objects created by the loader, and the form's code does not delete them.
class TDemoForm : public TForm {
public:
    TPanel* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    TDemoArea* area = nullptr;
    TPanel* Panel2 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TEdit* Edit1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TLabel* Label1 = nullptr;
    TTimer* Timer1 = nullptr;
    TSavePictureDialog* SavePictureDialog1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* File1 = nullptr;
    TMenuItem* SetLink1 = nullptr;
    TMenuItem* Setimage1 = nullptr;
    TMenuItem* image2 = nullptr;
    TMenuItem* image21 = nullptr;
    TMenuItem* Exit1 = nullptr;

    // Handlers append in the order they run. Tests that compare the whole log clear it first,
    // since creating the form has already added "FormCreate".
    std::vector<std::string> log;

    explicit TDemoForm(TComponent* owner) : TForm(owner)
    {
        // Registers each field under the name its object has in the layout; a new component in the
        // layout needs its field published here to be reachable through a pointer.
        PublishField("Panel1", Panel1);
        PublishField("Image1", Image1);
        PublishField("area", area);
        PublishField("Panel2", Panel2);
        PublishField("RadioGroup1", RadioGroup1);
        PublishField("Edit1", Edit1);
        PublishField("Button1", Button1);
        PublishField("Button2", Button2);
        PublishField("Label1", Label1);
        PublishField("Timer1", Timer1);
        PublishField("SavePictureDialog1", SavePictureDialog1);
        PublishField("MainMenu1", MainMenu1);
        PublishField("File1", File1);
        PublishField("SetLink1", SetLink1);
        PublishField("Setimage1", Setimage1);
        PublishField("image2", image2);
        PublishField("image21", image21);
        PublishField("Exit1", Exit1);
        // Layout events refer to handlers by these names. An event that names a method not
        // published makes the load fail with EReadError.
        PublishMethod("FormCreate", &TDemoForm::FormCreate);
        PublishMethod("FormClose", &TDemoForm::FormClose);
        PublishMethod("Button1Click", &TDemoForm::Button1Click);
        PublishMethod("Button2Click", &TDemoForm::Button2Click);
        PublishMethod("Timer1Timer", &TDemoForm::Timer1Timer);
        PublishMethod("SetLink1Click", &TDemoForm::SetLink1Click);
        PublishMethod("image2Click", &TDemoForm::image2Click);
        PublishMethod("Exit1Click", &TDemoForm::Exit1Click);
        PublishMethod("areaClick", &TDemoForm::areaClick);
        // Must stay last: the loader looks up the fields and methods published above, and it also
        // needs the class of "area" to be registered by then.
        LoadLayout(":/forms/DemoForm.dfm");
    }

    // The trailing "?" marks a wrong sender, so a bad Sender shows up in the log comparison
    // without an assertion here.
    void FormCreate(TObject* Sender) { log.push_back(Sender == this ? "FormCreate" : "FormCreate?"); }
    // Action is passed by reference, so a handler could change it; this one only records its
    // number.
    void FormClose(TObject*, TCloseAction& Action) { log.push_back("FormClose " + std::to_string(Action)); }
    void Button1Click(TObject* Sender) { log.push_back(Sender == Button1 ? "Button1Click" : "Button1Click?"); }
    void Button2Click(TObject*) { log.push_back("Button2Click"); }
    void Timer1Timer(TObject*) { log.push_back("Timer1Timer"); }
    void SetLink1Click(TObject*) { log.push_back("SetLink1Click"); }
    // Two menu items share this handler, and only Sender tells them apart.
    void image2Click(TObject* Sender) { log.push_back(Sender == image2 ? "image2Click from set1" : "image2Click from set2"); }
    void Exit1Click(TObject*) { log.push_back("Exit1Click"); }
    void areaClick(TObject*) { log.push_back("areaClick"); }
};

class DemoForm : public VclFixture {
protected:
    void SetUp() override
    {
        VclFixture::SetUp();
        // Has to precede CreateForm, whose form reads the layout in its constructor and would
        // otherwise meet an unknown class.
        vcl::RegisterClass<TDemoArea>("TDemoArea");
        app->CreateForm(form);
        form->Show();
        QCoreApplication::processEvents(); // the events of showing
    }

    TDemoForm* form = nullptr;
};

// Expected bounds of one control, relative to its parent and not to the form.
struct Declared {
    const char* name;
    int left, top, width, height;
};

TEST_F(DemoForm, WidgetsHaveTheDeclaredGeometry)
{
    // Loading and showing must have run FormCreate exactly once and nothing else.
    EXPECT_EQ(form->log, std::vector<std::string>{"FormCreate"});
    EXPECT_EQ(std::string(form->Name), "DemoForm");
    EXPECT_EQ(form->Caption(), "tavo");
    EXPECT_EQ(form->Left(), 121);
    EXPECT_EQ(form->Top(), 141);
    EXPECT_EQ(form->Width(), 875);
    EXPECT_EQ(form->Height(), 307);
    // Outer and client sizes are separate: 875 - 867 = 8 in width and 307 - 261 = 46 in height lie
    // outside the client area.
    EXPECT_EQ(form->ClientWidth(), 867);
    EXPECT_EQ(form->ClientHeight(), 261);
    EXPECT_EQ(form->ClientWidget()->size(), QSize(867, 261));

    const Declared declared[] = {
        {"Panel1", 155, 0, 712, 261}, {"Image1", 360, 0, 352, 258},  {"area", 1, 1, 352, 258},
        {"Panel2", 0, 0, 153, 261},   {"RadioGroup1", 0, 0, 153, 121}, {"Edit1", -32, 120, 185, 21},
        {"Button1", 80, 8, 67, 25},   {"Button2", 72, 88, 75, 25},    {"Label1", 8, 160, 52, 13},
    };
    for (const Declared& d : declared) {
        // The cast gives null both for a name that is not found and for a component that is no
        // control, so one assertion covers the two.
        auto* control = dynamic_cast<TControl*>(form->FindComponent(d.name));
        ASSERT_NE(control, nullptr) << d.name;
        EXPECT_EQ(control->Left(), d.left) << d.name;
        EXPECT_EQ(control->Top(), d.top) << d.name;
        EXPECT_EQ(control->Width(), d.width) << d.name;
        EXPECT_EQ(control->Height(), d.height) << d.name;
        // The widget must sit exactly where the control says. Edit1 with its Left of -32 shows
        // that positions outside the parent are not clamped.
        EXPECT_EQ(control->Widget()->geometry(), QRect(d.left, d.top, d.width, d.height)) << d.name;
    }
    // The alignment agrees with the declared bounds: 867 - 712 = 155 is the left edge of Panel1,
    // and Panel2 starts at 0.
    EXPECT_EQ(form->Panel1->Align(), alRight);
    EXPECT_EQ(form->Panel2->Align(), alLeft);
    EXPECT_EQ(form->Button1->Parent(), form->Panel2);
    EXPECT_EQ(form->Image1->Parent(), form->Panel1);
}

TEST_F(DemoForm, PropertiesAndEventsComeFromTheLayout)
{
    EXPECT_EQ(form->RadioGroup1->Caption(), "選擇效果") << "character codes in the layout";
    EXPECT_EQ(form->RadioGroup1->Items->ToVector(), (std::vector<std::string>{"邊緣化", "底片效果", "正常", "灰階", "停止"}));
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), -1);
    EXPECT_EQ(form->Edit1->Text(), " ");
    EXPECT_EQ(form->Button2->Caption(), "存圖片檔");
    EXPECT_TRUE(form->Image1->Stretch());
    EXPECT_EQ(form->area->Color(), clAppWorkSpace);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 1u);
    EXPECT_EQ(form->Menu(), form->MainMenu1);
    EXPECT_EQ(form->Label1->Font->Name(), "新細明體");
    EXPECT_EQ(form->Label1->Font->Height(), -13);
    EXPECT_EQ(form->Label1->Font->Charset(), ANSI_CHARSET);
    EXPECT_EQ(form->Font->Height(), -11);

    // Tab order counts among siblings, which is why the two panels start again at 0.
    EXPECT_EQ(form->RadioGroup1->TabOrder(), 0);
    EXPECT_EQ(form->Edit1->TabOrder(), 1);
    EXPECT_EQ(form->Button1->TabOrder(), 2);
    EXPECT_EQ(form->Button2->TabOrder(), 3);
    EXPECT_EQ(form->Panel1->TabOrder(), 0);
    EXPECT_EQ(form->Panel2->TabOrder(), 1);

    // The focus moves in tab order.
    auto focusChain = [](const std::vector<QWidget*>& wanted) {
        std::vector<QWidget*> chain;
        QWidget* w = wanted.front();
        for (int steps = 0; steps < 200 && chain.size() < wanted.size(); ++steps, w = w->nextInFocusChain())
            if (std::find(wanted.begin(), wanted.end(), w) != wanted.end() &&
                std::find(chain.begin(), chain.end(), w) == chain.end())
                chain.push_back(w);
        return chain;
    };
    std::vector<QWidget*> wanted{form->RadioGroup1->Widget(), form->Edit1->Widget(), form->Button1->Widget(),
                                 form->Button2->Widget()};
    EXPECT_EQ(focusChain(wanted), wanted);
    // Moving the last button to the front shifts the others back by one, so the radio group goes
    // from 0 to 1.
    form->Button2->TabOrder = 0;
    EXPECT_EQ(form->RadioGroup1->TabOrder(), 1);
    std::vector<QWidget*> reordered{form->Button2->Widget(), form->RadioGroup1->Widget(), form->Edit1->Widget(),
                                    form->Button1->Widget()};
    EXPECT_EQ(focusChain(reordered), reordered);

    static_cast<QAbstractButton*>(form->Button1->Widget())->click();
    form->Timer1->Enabled = true;
    // Runs the event loop until the timer has fired. The log already holds "FormCreate", so back()
    // has an entry to read.
    RunUntil([&] { return form->log.back() == "Timer1Timer"; });
    form->Timer1->Enabled = false;
    // Searched for rather than expected at a fixed place, because the timer may fire more than
    // once before it is stopped.
    EXPECT_NE(std::find(form->log.begin(), form->log.end(), "Button1Click"), form->log.end());
    EXPECT_EQ(form->log.back(), "Timer1Timer");
}

TEST_F(DemoForm, TheMenuHasItsSubmenusAndItemsReportThemselves)
{
    QMenuBar* bar = form->MenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 867, TForm::kMenuBarHeight));
    ASSERT_EQ(bar->actions().size(), 1);
    // The top-level entry is only an opener; its items are found in the menu attached to the
    // action.
    QAction* file = bar->actions()[0];
    EXPECT_EQ(file->text().toStdString(), "視訊裝置");
    ASSERT_NE(file->menu(), nullptr);
    QList<QAction*> items = file->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), "Set_Link");
    EXPECT_EQ(items[1]->text().toStdString(), "Set_image");
    EXPECT_EQ(items[2]->text().toStdString(), "Exit");
    ASSERT_NE(items[1]->menu(), nullptr);
    QList<QAction*> sub = items[1]->menu()->actions();
    ASSERT_EQ(sub.size(), 2);
    EXPECT_EQ(sub[0]->text().toStdString(), "set1");
    EXPECT_EQ(sub[1]->text().toStdString(), "set2");

    form->log.clear();
    // Triggering the actions stands in for choosing the entries. The first two reach the same
    // handler, so their log texts show that each item passes itself as Sender.
    sub[0]->trigger();
    sub[1]->trigger();
    items[0]->trigger();
    EXPECT_EQ(form->log, (std::vector<std::string>{"image2Click from set1", "image2Click from set2", "SetLink1Click"}));
    EXPECT_EQ(form->Setimage1->Count(), 2);
    EXPECT_EQ(form->image2->Parent(), form->Setimage1);
}

TEST_F(DemoForm, RendersOffscreenWithRealChineseGlyphs)
{
    std::string png = std::string(VCL_TEST_OUTPUT_DIR) + "/DemoForm.png";
    ASSERT_TRUE(testsupport::RenderToPng(*form, png));
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // The picture holds the menu bar above the client area, so every y taken from a client
    // position needs the bar's height added.
    EXPECT_EQ(image.size(), QSize(867, 261 + TForm::kMenuBarHeight));

    // The control paints its Color where nothing covers it.
    int menu = TForm::kMenuBarHeight;
    // The sum is the panel's left edge 155, the area's offset 1 and 100 pixels into the area. The
    // area ends at x = 353 in the panel and the image starts at 360, so nothing lies over the
    // point.
    QPoint inArea(155 + 1 + 100, menu + 1 + 100);
    EXPECT_EQ(image.pixelColor(inArea), QColor(171, 171, 171));

    // The buttons lie over the radio group: the group's widget does not cover them.
    QWidget* panel2 = form->Panel2->Widget();
    QPoint button1Centre = form->Button1->Widget()->geometry().center();
    // childAt returns the topmost child, or null if there is none. It may be a widget inside the
    // button, hence the ancestor check below.
    QWidget* hit = panel2->childAt(button1Centre);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == form->Button1->Widget() || form->Button1->Widget()->isAncestorOf(hit));

    // Text is drawn: the button faces hold dark pixels where the caption goes.
    auto darkPixels = [&](const QRect& r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    ++dark;
        return dark;
    };
    // The geometry is relative to Panel2, which sits at the client origin, so only the menu bar is
    // added. The inset of 4 keeps the button's border from being counted as text.
    QRect button1 = form->Button1->Widget()->geometry().translated(0, menu).adjusted(4, 4, -4, -4);
    EXPECT_GT(darkPixels(button1), 20);
    // Every caption character has a glyph in the font the widgets draw with.
    QFontMetrics metrics(form->Button1->Widget()->font());
    // A missing glyph would be drawn as a box, which also has dark pixels, so the font is asked
    // about each character directly.
    for (const QString& text : {QStringLiteral("開始存圖片檔"), QStringLiteral("選擇效果邊緣化底片效果正常灰階停止視訊裝置")})
        for (char32_t c : text.toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(c)) << static_cast<unsigned>(c);
}

TEST_F(DemoForm, TheImageShowsItsPictureStretchedToTheBox)
{
    TBitmap frame;
    frame.PixelFormat = pf24bit;
    frame.SetSize(4, 2);
    for (int y = 0; y < 2; ++y) {
        auto* row = static_cast<std::uint8_t*>(static_cast<void*>(frame.ScanLine[y]));
        for (int x = 0; x < 4; ++x) {
            row[3 * x] = 0;                               // blue
            row[3 * x + 1] = y == 0 ? 200 : 0;            // green: top row
            row[3 * x + 2] = y == 1 ? 200 : 0;            // red: bottom row
        }
    }
    // The form stays visible; assigning the frame alone must be enough for the next rendering to
    // show it.
    form->Image1->Picture->Assign(&frame);
    std::string png = std::string(VCL_TEST_OUTPUT_DIR) + "/DemoFormWithPicture.png";
    ASSERT_TRUE(testsupport::RenderToPng(*form, png));
    QImage image(QString::fromStdString(png));
    int menu = TForm::kMenuBarHeight;
    // The image's left edge is 360 inside a panel that starts at 155, so it lies at x = 515 in the
    // picture.
    QPoint imageOrigin(155 + 360, menu);
    EXPECT_EQ(image.pixelColor(imageOrigin + QPoint(10, 10)), QColor(0, 200, 0));
    // Two source rows over 258 pixels give 129 each, so y = 60 is still green and y = 250 is red.
    // Without stretching, the 4 x 2 frame would reach none of the three points.
    EXPECT_EQ(image.pixelColor(imageOrigin + QPoint(340, 60)), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(imageOrigin + QPoint(10, 250)), QColor(200, 0, 0)) << "stretched over all 258 rows";
}

TEST_F(DemoForm, MouseClicksOnACustomControlFireItsOnClick)
{
    QWidget* area = form->area->Widget();
    std::vector<std::string> mouse;
    form->area->OnMouseDown = [&](TObject* sender, TMouseButton button, TShiftState, int x, int y) {
        mouse.push_back((sender == form->area ? "down " : "down? ") + std::to_string(button) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    };
    QPointF at(12, 34);
    // The last two button arguments differ in meaning: the button that caused the event, then
    // those held down after it. The release therefore names the left button but holds none.
    QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, area->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Sent straight to the widget, so the handlers have run when the call returns and no event
    // loop is needed.
    QCoreApplication::sendEvent(area, &press);
    QCoreApplication::sendEvent(area, &release);
    // The 0 is the number of the left button, and the coordinates are those inside the control.
    EXPECT_EQ(mouse, std::vector<std::string>{"down 0 12,34"});
    // A press and release on the control make a click, which runs the handler that the layout
    // connected.
    EXPECT_EQ(form->log.back(), "areaClick");
}

TEST_F(DemoForm, UnknownClassesAndPropertiesAreReported)
{
    // Each faulty layout gets a new form, so that whatever a broken read left behind cannot affect
    // the next case.
    TForm other(nullptr);
    EXPECT_THROW(vcl::ReadFormLayoutText(other, "object F: TForm\n object X: TNoSuchClass\n end\nend\n"), EClassNotFound);
    TForm another(nullptr);
    EXPECT_THROW(vcl::ReadFormLayoutText(another, "object F: TForm\n NoSuchProperty = 1\nend\n"), EReadError);
    TForm third(nullptr);
    // The event exists, but a plain TForm has published no method called Missing.
    EXPECT_THROW(vcl::ReadFormLayoutText(third, "object F: TForm\n OnCreate = Missing\nend\n"), EReadError);
    TForm fourth(nullptr);
    // The quote is still open at the end of its line, which must be an error and not swallow the
    // rest of the layout.
    EXPECT_THROW(vcl::ReadFormLayoutText(fourth, "object F: TForm\n Caption = 'open\nend\n"), EReadError);
}

TEST_F(DemoForm, ClosingRunsFormClose)
{
    form->log.clear();
    form->Close();
    // The handler leaves the action alone, so 1 is the value that Close passed in.
    EXPECT_EQ(form->log, std::vector<std::string>{"FormClose 1"});
    // Closing the application's main form must also end the application. The wait allows for this
    // happening in the event loop, and bool() makes the lambda return a plain value and not the
    // property.
    EXPECT_TRUE(RunUntil([&] { return bool(app->Terminated); }));
}

} // namespace
