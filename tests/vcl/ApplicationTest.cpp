/*
 * Drives one application object through start-up, message loop and shutdown, using forms that
 * write their creation and destruction to a shared log. The tests compare that log, or its last
 * entry, with the order they expect. The fixture supplies the application and a dialog service
 * that records each request; the tests set a box's answer before running the code that shows it.
 * Run blocks until the application terminates, so whatever must happen inside it is arranged
 * beforehand, by a single-shot timer or an earlier Terminate.
 */
#include "VclFixture.h"
#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>

#include <string>
#include <thread>
#include <vector>

namespace {

// Outside the fixture because the forms' own handlers write to it, even while the application is
// being destroyed.
std::vector<std::string> events;

// The handlers read tag when they fire, not when they are attached. CreateForm fires OnCreate
// after the whole constructor chain, so the log says "create A" and not "create ?".
class TLoggedForm : public TForm {
public:
    explicit TLoggedForm(TComponent* owner) : TForm(owner)
    {
        OnCreate = [this](TObject*) { events.push_back("create " + tag); };
        OnDestroy = [this](TObject* sender) {
            // The form is still whole while its OnDestroy runs.
            events.push_back("destroy " + tag + (sender == this ? "" : " (wrong sender)"));
        };
    }
    std::string tag = "?";
};

// CreateForm constructs the form from the pointer's type and passes only the owner, so the letter
// has to be part of the type.
template <char Letter>
class TTaggedForm : public TLoggedForm {
public:
    explicit TTaggedForm(TComponent* owner) : TLoggedForm(owner) { tag = std::string(1, Letter); }
};

class ApplicationTest : public VclFixture {
protected:
    // Drops entries left by the previous test before the new application exists.
    void SetUp() override
    {
        events.clear();
        VclFixture::SetUp();
    }
};

TEST_F(ApplicationTest, FirstFormCreatedIsTheMainFormAndOnCreateRunsInsideCreateForm)
{
    TTaggedForm<'A'>* a = nullptr;
    TTaggedForm<'B'>* b = nullptr;
    a = nullptr;
    app->CreateForm(a);
    ASSERT_EQ(events, std::vector<std::string>{"create A"});
    app->CreateForm(b);
    EXPECT_EQ(app->MainForm(), a);
    EXPECT_EQ(events.back(), "create B");
    EXPECT_FALSE(a->Visible) << "forms start hidden";
}

TEST_F(ApplicationTest, FormsAreDestroyedInReverseOrderWhenTheApplicationEnds)
{
    TTaggedForm<'A'>* a;
    TTaggedForm<'B'>* b;
    TTaggedForm<'C'>* c;
    app->CreateForm(a);
    app->CreateForm(b);
    app->CreateForm(c);
    // Only the destruction is of interest from here. The application owns the forms, so a, b and c
    // dangle after the reset.
    events.clear();
    app.reset();
    EXPECT_EQ(events, (std::vector<std::string>{"destroy C", "destroy B", "destroy A"}));
}

class TTerminatingForm : public TForm {
public:
    explicit TTerminatingForm(TComponent* owner) : TForm(owner)
    {
        OnCreate = [](TObject*) {
            Application->Terminate();
            events.push_back(std::string("after Terminate, terminated=") + (Application->Terminated ? "yes" : "no"));
        };
    }
};

// Terminate only leaves a request: the flag is still false right after the call, and a second form
// can be created. Run then finds the request waiting and returns; without it, this call would
// block.
TEST_F(ApplicationTest, TerminateInOnCreateTakesEffectWhenTheLoopRuns)
{
    TTerminatingForm* main;
    app->CreateForm(main);
    EXPECT_EQ(events, std::vector<std::string>{"after Terminate, terminated=no"});
    EXPECT_FALSE(app->Terminated);
    TTaggedForm<'S'>* second;
    app->CreateForm(second);
    EXPECT_EQ(events.back(), "create S") << "the start-up goes on after the request";
    app->Run();
    EXPECT_TRUE(app->Terminated);
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsRun)
{
    TTaggedForm<'M'>* main;
    TTaggedForm<'O'>* other;
    app->CreateForm(main);
    app->CreateForm(other);
    std::vector<TCloseAction> actions;
    main->OnClose = [&](TObject* sender, TCloseAction& action) {
        EXPECT_EQ(sender, main);
        actions.push_back(action);
    };
    // Fires once Run is processing events. Capturing locals by reference works because Run returns
    // only after the close.
    QTimer::singleShot(10, [&] {
        EXPECT_TRUE(main->Visible) << "Run shows the main form";
        main->Widget()->close(); // the window's own close command
    });
    app->Run();
    EXPECT_EQ(actions, std::vector<TCloseAction>{caHide});
    EXPECT_TRUE(app->Terminated);
}

// The untouched action hides the form, caFree destroys it and caNone leaves it open. Of the four
// forms three remain, and since the main form was not closed, the application isn't terminated.
TEST_F(ApplicationTest, CloseActionsOfOtherForms)
{
    TTaggedForm<'M'>* main;
    TTaggedForm<'H'>* hidden;
    TTaggedForm<'F'>* freed;
    TTaggedForm<'N'>* kept;
    app->CreateForm(main);
    app->CreateForm(hidden);
    app->CreateForm(freed);
    app->CreateForm(kept);
    for (TForm* f : {static_cast<TForm*>(hidden), static_cast<TForm*>(freed), static_cast<TForm*>(kept)})
        f->Show();
    freed->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    kept->OnClose = [](TObject*, TCloseAction& a) { a = caNone; };
    hidden->Close();
    freed->Close();
    kept->Close();
    EXPECT_FALSE(hidden->Visible);
    EXPECT_TRUE(kept->Visible);
    // Destruction may come after Close has returned, so the loop runs until the log shows it. The
    // freed pointer must not be used from here on.
    EXPECT_TRUE(RunUntil([] { return !events.empty() && events.back() == "destroy F"; }));
    EXPECT_EQ(app->ComponentCount(), 3);
    EXPECT_FALSE(app->Terminated);
}

TEST_F(ApplicationTest, ShowExceptionUsesTheDialogService)
{
    app->Title = "webcam";
    dialogs.ExpectResult(IDOK);
    // The text has no final full stop, and the box is expected to add one.
    app->ShowException(Exception("Cannot create file \"x.bmp\""));
    const std::vector<winapi::DialogRequest> requests = dialogs.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const winapi::DialogRequest& r = requests[0];
    EXPECT_EQ(r.kind, winapi::DialogKind::MessageBox);
    EXPECT_EQ(r.text, "Cannot create file \"x.bmp\".");
    EXPECT_EQ(r.caption, "webcam");
    EXPECT_EQ(r.style, MB_OK | MB_ICONERROR);
}

TEST_F(ApplicationTest, AnExceptionFromAClickHandlerIsShownAndTheProgramGoesOn)
{
    auto* form = new TForm(app.get());
    auto* button = new TButton(form);
    button->Parent = form;
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        ++clicks;
        throw EFCreateError("Cannot create file \"/x/y.bmp\". No such file or directory");
    };
    dialogs.ExpectResult(IDOK);
    static_cast<QAbstractButton*>(button->Widget())->click();
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_EQ(dialogs.Requests()[0].text, "Cannot create file \"/x/y.bmp\". No such file or directory.");
    // With a handler set, the exception goes to it along with the button as sender. The text
    // arrives as thrown, without the full stop that the box adds.
    app->OnException = [&](TObject* sender, const std::exception& e) {
        EXPECT_EQ(sender, button);
        events.push_back(e.what());
    };
    static_cast<QAbstractButton*>(button->Widget())->click();
    EXPECT_EQ(events.back(), "Cannot create file \"/x/y.bmp\". No such file or directory");
}

constexpr UINT WM_QUITPLEASE = WM_USER + 9;

// deliveredOn starts as an id that belongs to no thread, so a message that never arrives fails the
// comparison as surely as one handled on the wrong thread.
class TPostTarget : public TCustomControl {
public:
    explicit TPostTarget(TComponent* owner) : TCustomControl(owner) { MessageHandler(WM_QUITPLEASE, &TPostTarget::QuitPlease); }
    std::thread::id deliveredOn;

private:
    void QuitPlease(TMessage&)
    {
        deliveredOn = std::this_thread::get_id();
        Application->MainForm->Close();
    }
};

TEST_F(ApplicationTest, RunDeliversMessagesPostedFromOtherThreads)
{
    TTaggedForm<'M'>* main;
    app->CreateForm(main);
    auto* target = new TPostTarget(main);
    target->Parent = main;
    // Read on the main thread; the poster gets a copy of the handle and never touches the control.
    HWND hwnd = target->Handle;
    std::thread poster;
    QTimer::singleShot(10, [&] { poster = std::thread([hwnd] { PostMessage(hwnd, WM_QUITPLEASE, 0, 0); }); });
    app->Run();
    // Needed before poster goes out of scope, since destroying a joinable thread ends the program.
    // Run returned because the posted message closed the main form, so the thread has been started
    // by now.
    poster.join();
    EXPECT_EQ(target->deliveredOn, std::this_thread::get_id());
    EXPECT_TRUE(app->Terminated);
}

TEST_F(ApplicationTest, AShownFormBecomesTheForegroundWindow)
{
    TTaggedForm<'M'>* main;
    app->CreateForm(main);
    main->Show();
    EXPECT_EQ(GetForegroundWindow(), main->Handle());
}

// The fixture's application already exists. The failed second construction must also leave the
// global pointer on the first one.
TEST_F(ApplicationTest, OnlyOneApplicationAtATime)
{
    EXPECT_THROW(TApplication(), EInvalidOperation);
    EXPECT_EQ(Application, app.get());
}

} // namespace
