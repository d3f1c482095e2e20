/*
 * Checks that window messages reach a control's registered handlers in order, unaltered and on the
 * window's thread, and that resizing, destroying and throwing behave properly around them. The
 * test control logs what its handlers receive; tests post or send to its handle and, for anything
 * queued, run the event loop through RunUntil before looking at the logs.
 */
#include "VclFixture.h"
#include "vcl/Controls.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr UINT WM_TESTDATA = WM_USER + 2;
constexpr UINT WM_TESTRECORD = WM_USER + 3;
constexpr UINT WM_TESTTHROW = WM_USER + 4;

// A message record with a typed word parameter, laid out like TMessage.
struct TWMTestRecord {
    UINT Msg;
    // Sits where TMessage has WParam, so a pointer posted as the word parameter arrives already
    // typed. The order and sizes of the members must not change.
    TObject* Sender;
    LPARAM LParam;
    LRESULT Result;
};

class TMessageControl : public TCustomControl {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::thread::id thread;
    };

    // Handlers may take the general TMessage or a typed record; both are registered the same way.
    explicit TMessageControl(TComponent* owner) : TCustomControl(owner)
    {
        MessageHandler(WM_TESTDATA, &TMessageControl::TestData);
        MessageHandler(WM_TESTRECORD, &TMessageControl::TestRecord);
        MessageHandler(WM_TESTTHROW, &TMessageControl::TestThrow);
        MessageHandler(WM_SIZE, &TMessageControl::SetSize);
    }

    std::vector<Received> received;
    std::vector<TObject*> senders;
    std::vector<std::pair<int, int>> sizes;
    int clientWidthSeen = -1;

private:
    void TestData(TMessage& m)
    {
        received.push_back({m.Msg, m.WParam, m.LParam, std::this_thread::get_id()});
        // SendMessage and Perform return this value, which shows that they waited for the handler.
        m.Result = 42;
    }
    void TestRecord(TWMTestRecord& m) { senders.push_back(m.Sender); }
    void TestThrow(TMessage&) { throw Exception("Handler failed"); }
    void SetSize(TMessage& m)
    {
        // The inherited handling comes first, so that ClientWidth is read after it. The message
        // packs width in the low word of LParam and height in the high word.
        TWinControl::WMSize(m);
        sizes.emplace_back(LOWORD(static_cast<std::uintptr_t>(m.LParam)), HIWORD(static_cast<std::uintptr_t>(m.LParam)));
        clientWidthSeen = ClientWidth;
    }
};

class Messages : public VclFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since app, the form's owner, belongs to it.
        VclFixture::SetUp();
        form = new TForm(app.get());
        form->SetBounds(0, 0, 400, 300);
        control = new TMessageControl(form);
        control->Parent = form;
        control->SetBounds(10, 10, 100, 80);
    }

    TForm* form = nullptr;
    TMessageControl* control = nullptr;
};

TEST_F(Messages, PostedFromAnotherThreadArriveOnTheWindowThreadIntact)
{
    HWND hwnd = control->Handle;
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(vcl::FindControl(hwnd), control);
    constexpr int kCount = 500;
    // Uses all 64 bits with the top one set, so any narrowing to 32 bits would show. The second
    // parameter runs from -1 to -500 to test the sign as well.
    const WPARAM bigWord = static_cast<WPARAM>(0xFEDCBA9876543210ull);
    std::thread poster([&] {
        for (int i = 0; i < kCount; ++i)
            ASSERT_TRUE(PostMessage(hwnd, WM_TESTDATA, bigWord - static_cast<WPARAM>(i), -static_cast<LPARAM>(i) - 1));
        // Posted last as an end marker: messages keep their order, so once it arrives all 500
        // before it have been handled.
        PostMessage(hwnd, WM_TESTRECORD, reinterpret_cast<WPARAM>(form), 0);
    });
    // The window thread is blocked here and handles nothing, so PostMessage must queue and return
    // without waiting for the handler.
    poster.join();
    ASSERT_TRUE(RunUntil([&] { return control->senders.size() == 1; }));
    ASSERT_EQ(control->received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const auto& r = control->received[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.message, WM_TESTDATA);
        EXPECT_EQ(r.wParam, bigWord - static_cast<WPARAM>(i));
        EXPECT_EQ(r.lParam, -static_cast<LPARAM>(i) - 1);
        EXPECT_EQ(r.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(control->senders.front(), form);
    EXPECT_EQ(SendMessage(hwnd, WM_TESTDATA, 1, 2), 42);
    EXPECT_EQ(control->Perform(WM_TESTDATA, 3, 4), 42);
}

TEST_F(Messages, SizeMessageFollowsEveryResize)
{
    (void)control->Handle();
    // Only the width changes, so the message must carry 200 and the old height of 80. It is
    // checked without running the event loop, so it has to be delivered during the assignment.
    control->Width = 200;
    ASSERT_FALSE(control->sizes.empty());
    EXPECT_EQ(control->sizes.back(), std::make_pair(200, 80));
    EXPECT_EQ(control->clientWidthSeen, 200) << "the handler sees the new size";

    control->Align = alClient;
    EXPECT_EQ(control->sizes.back(), std::make_pair(form->ClientWidth(), form->ClientHeight()));

    // A resize of the window itself (as the user or window manager does it).
    form->Show();
    // This bypasses the form's own properties, so the new size arrives through the event loop. The
    // 500 x 350 is the client area; the form's Width adds a border on each side.
    form->Widget()->resize(500, 350);
    EXPECT_TRUE(RunUntil([&] { return control->sizes.back() == std::make_pair(500, 350); }));
    EXPECT_EQ(form->Width(), 500 + 2 * TForm::kBorderWidth);
    EXPECT_EQ(control->sizes.back(), std::make_pair(500, 350));
    EXPECT_EQ(control->Width(), 500);
}

TEST_F(Messages, PostingToADestroyedControlIsRefused)
{
    HWND hwnd = control->Handle;
    ASSERT_TRUE(PostMessage(hwnd, WM_TESTDATA, 1, 1)) << "queued while the control lives";
    delete control;
    // Cleared so that the fixture member does not dangle.
    control = nullptr;
    EXPECT_FALSE(PostMessage(hwnd, WM_TESTDATA, 2, 2));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(vcl::FindControl(hwnd), nullptr);
    // The queued message finds no window and is dropped: a message posted behind it to a
    // new control arrives, alone.
    auto* other = new TMessageControl(form);
    EXPECT_NE(HWND(other->Handle), hwnd) << "handles are not reused";
    ASSERT_TRUE(PostMessage(other->Handle, WM_TESTDATA, 3, 3));
    EXPECT_TRUE(RunUntil([&] { return !other->received.empty(); }));
    ASSERT_EQ(other->received.size(), 1u);
    EXPECT_EQ(other->received.front().wParam, 3u);
}

TEST_F(Messages, AnExceptionInAHandlerReachesTheExceptionDisplay)
{
    dialogs.ExpectResult(IDOK);
    PostMessage(control->Handle, WM_TESTTHROW, 0, 0);
    // Handled only if the loop survives the exception, and its arrival shows that the throwing
    // message is done.
    PostMessage(control->Handle, WM_TESTDATA, 7, 7);
    ASSERT_TRUE(RunUntil([&] { return !control->received.empty(); }));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    // The display adds the closing full stop; the exception's own text has none.
    EXPECT_EQ(dialogs.Requests()[0].text, "Handler failed.");
    EXPECT_EQ(dialogs.Requests()[0].style, MB_OK | MB_ICONERROR);
}

} // namespace
