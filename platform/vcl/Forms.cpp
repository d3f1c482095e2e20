/*
 * Implements the top-level window and the application object on top of Qt. A form consists of a
 * FormWindow, which receives Qt's window events, and a client widget placed below the menu bar;
 * the form stores outer geometry and converts it to and from Qt's frameless size. A close request
 * runs through Close, where the handlers decide whether the form stays, hides, is freed or ends
 * the program. The application object runs the event loop, delivers posted messages when an
 * eventfd wakes it, and receives the exceptions CallGuarded catches. Its constructor and
 * destructor follow a fixed order around the lifetime of QApplication.
 */
#include "vcl/Forms.h"

#include "vcl/ControlWidget.h"
#include "vcl/FormLoader.h"
#include "vcl/FormValue.h"
#include "vcl/Menus.h"
#include "vcl/QtBridge.h"
#include "vcl/VideoWindow.h"
#include "winapi/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

TApplication* Application = nullptr;

namespace vcl {

class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm* form) : form_(form) {}

    QMenuBar* menuBar = nullptr;
    QWidget* client = nullptr;

    // Splits the window between menu bar and client widget. A 320 by 240 window with a menu gets a
    // 19-pixel bar and a client 221 high starting at y = 19; without a menu the bar is hidden and
    // the client fills everything.
    void LayOut()
    {
        int menuHeight = form_->MenuHeight();
        if (menuBar) {
            menuBar->setVisible(menuHeight > 0);
            menuBar->setGeometry(0, 0, width(), menuHeight);
        }
        if (client)
            client->setGeometry(0, menuHeight, width(), std::max(height() - menuHeight, 0));
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        LayOut();
        form_->WindowResized(width(), height());
    }
    void closeEvent(QCloseEvent* e) override
    {
        // Ignoring the event keeps Qt from hiding the window itself; Close alone decides what
        // happens, and a refusal in OnCloseQuery leaves the window open.
        e->ignore();
        CallGuarded(form_, [this] { form_->Close(); });
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate)
            winapi::SetForegroundWindowHandle(form_->Handle);
        return QWidget::event(e);
    }

private:
    TForm* form_;
};

// HandleException rethrows the current exception to learn its type, so it has to be called from
// inside this catch block. While no application object exists, the error goes to stderr instead.
void CallGuarded(TObject* sender, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        if (Application) {
            Application->HandleException(sender);
            return;
        }
        try {
            throw;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "unhandled exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "unhandled exception\n");
        }
    }
}

} // namespace vcl

// ---- TForm -------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    visible_ = false;
    window_ = new vcl::FormWindow(this);
    auto* client = new vcl::ControlWidget<QWidget>(this, window_);
    client->setAutoFillBackground(true);
    client_ = client;
    window_->client = client_;
    // The default outer size is 328 by 267, which leaves a client area of 320 by 240 without a
    // menu.
    left_ = 0, top_ = 0, width_ = 320 + 2 * kBorderWidth, height_ = 240 + 2 * kBorderWidth + kCaptionHeight;
    AttachWidget(window_);
    window_->LayOut();
}

TForm::~TForm() = default;

QWidget* TForm::ClientWidget() const { return client_; }

// The bar outlives the menu it was made for, so the menu, not the bar, decides the result.
QMenuBar* TForm::MenuBar() const { return menu_ ? window_->menuBar : nullptr; }

void TForm::ApplyGeometry()
{
    // Left and Top place the outer frame, as move() does.
    window_->resize(std::max(width_ - 2 * kBorderWidth, 0), std::max(height_ - 2 * kBorderWidth - kCaptionHeight, 0));
    window_->move(left_, top_);
    // Qt delays the resize event of a hidden window until it is shown, so the children are placed
    // here at once.
    window_->LayOut();
}

void TForm::UpdateWidgetVisibility() { window_->setVisible(visible_); }

int TForm::GetClientWidth() const { return std::max(width_ - 2 * kBorderWidth, 0); }

// With a menu, an outer height of 267 gives 267 - 8 - 19 - 19 = 221. SetClientHeight adds the same
// amounts back.
int TForm::GetClientHeight() const { return std::max(height_ - 2 * kBorderWidth - kCaptionHeight - MenuHeight(), 0); }

void TForm::SetClientWidth(int value) { SetBounds(left_, top_, value + 2 * kBorderWidth, height_); }

void TForm::SetClientHeight(int value)
{
    SetBounds(left_, top_, width_, value + 2 * kBorderWidth + kCaptionHeight + MenuHeight());
}

void TForm::WindowResized(int width, int height)
{
    int outerWidth = width + 2 * kBorderWidth, outerHeight = height + 2 * kBorderWidth + kCaptionHeight;
    // A resize that ApplyGeometry asked for comes back here with the size already stored; stopping
    // then leaves Resized for sizes the window took by other means.
    if (outerWidth == width_ && outerHeight == height_)
        return;
    width_ = outerWidth, height_ = outerHeight;
    Resized();
}

void TForm::TextChanged() { window_->setWindowTitle(vcl::ToQString(Caption)); }

void TForm::SetVisible(bool value)
{
    // Setting the same value again must not fire OnShow or OnHide a second time.
    if (value == visible_)
        return;
    visible_ = value;
    UpdateWidgetVisibility();
    if (value) {
        winapi::SetForegroundWindowHandle(Handle);
        if (OnShow)
            OnShow(this);
    } else if (OnHide) {
        OnHide(this);
    }
}

void TForm::ColorChanged()
{
    QPalette palette = client_->palette();
    // The client widget fills its background from the palette's Window colour.
    palette.setColor(QPalette::Window, vcl::ToQColor(Color));
    client_->setPalette(palette);
}

void TForm::SetMenu(TMainMenu* menu)
{
    if (menu == menu_)
        return;
    if (menu_)
        menu_->AttachTo(nullptr);
    menu_ = menu;
    if (menu_) {
        if (!window_->menuBar) {
            window_->menuBar = new QMenuBar(window_);
            // Keeps the bar inside the window, even on desktops with a global menu bar, so that
            // LayOut can place it.
            window_->menuBar->setNativeMenuBar(false);
        }
        menu_->AttachTo(window_->menuBar);
    }
    // The outer size stays the same while the client area gains or loses 19 pixels, so the layout
    // must be redone and Resized called.
    window_->LayOut();
    Resized();
}

void TForm::Notification(TComponent* component)
{
    // Drops the pointer to a menu that is going away, which also gives its strip back to the
    // client area.
    if (component == menu_)
        SetMenu(nullptr);
    TWinControl::Notification(component);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    // Without an OnClose handler the form is hidden, not freed.
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone)
        return;
    // For the main form, any action but caNone ends the program, even caMinimize; the form itself
    // is neither hidden nor freed here.
    if (Application && Application->MainForm == this)
        Application->Terminate();
    else if (action == caHide)
        Hide();
    else if (action == caMinimize)
        window_->showMinimized();
    else
        Release();
}

void TForm::Release()
{
    // The QPointer turns null when the window is destroyed, so the queued call skips Free if the
    // form went away first. Queuing lets a handler of this form finish before the form is deleted.
    QPointer<QWidget> alive(window_);
    QMetaObject::invokeMethod(
        qApp,
        [alive, this] {
            if (alive)
                Free();
        },
        Qt::QueuedConnection);
}

void TForm::LoadLayout(const std::string& path) { vcl::ReadFormLayout(*this, path); }

void TForm::AfterConstruction()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::BeforeDestruction()
{
    if (destroyFired_)
        return;
    // Set before the handler runs, so a nested or repeated call cannot fire OnDestroy again.
    destroyFired_ = true;
    if (OnDestroy)
        OnDestroy(this);
}

bool TForm::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Menu") {
        Menu = dynamic_cast<TMainMenu*>(value.AsComponent());
    } else if (name == "OnCreate") {
        OnCreate = value.AsEvent<TNotifyEvent>();
    } else if (name == "OnDestroy") {
        OnDestroy = value.AsEvent<TNotifyEvent>();
    } else if (name == "OnShow") {
        OnShow = value.AsEvent<TNotifyEvent>();
    } else if (name == "OnHide") {
        OnHide = value.AsEvent<TNotifyEvent>();
    } else if (name == "OnClose") {
        OnClose = value.AsEvent<TCloseEvent>();
    } else if (name == "OnCloseQuery") {
        OnCloseQuery = value.AsEvent<TCloseQueryEvent>();
    } else if (name == "PixelsPerInch" || name == "TextHeight" || name == "OldCreateOrder" || name == "Position" ||
               name == "Scaled" || name == "BorderStyle" || name == "BorderIcons" || name == "FormStyle" ||
               name == "WindowState") {
        (void)value; // designer and window-manager settings that have no effect here
    } else {
        // Names not handled above go to the base class; the ignored settings return true, so they
        // count as known.
        return TWinControl::SetProperty(name, value);
    }
    return true;
}

// ---- TApplication ------------------------------------------------------------------

// Wakes the window thread when a window message is posted from any thread: a write to an
// eventfd, which allocates nothing where a posted call would allocate an event each time.
// The state is shared with the wake-up hook, which may still run on a posting thread while
// the application goes away.
struct TApplication::PostedMessagePump {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> pending{false};

    ~PostedMessagePump()
    {
        if (fd >= 0)
            close(fd);
    }
    // Any thread; one ring stands until the window thread answers it.
    void Wake()
    {
        // While a ring is unanswered, further posts skip the system call, since one Answer
        // dispatches for them all.
        if (pending.exchange(true))
            return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
    }
    // The window thread, when the descriptor is readable. A message posted from here on
    // rings again.
    void Answer()
    {
        std::uint64_t rings = 0;
        // The order of these three steps matters. If pending were cleared before the read, a ring
        // arriving between them would be swallowed while pending stayed true, and later posts
        // would never ring. If it were cleared after dispatching, a message posted near the end of
        // the dispatch could be left waiting.
        [[maybe_unused]] const ssize_t read = ::read(fd, &rings, sizeof rings);
        pending = false;
        winapi::DispatchPostedMessages();
    }
};

TApplication::TApplication() : TComponent(nullptr)
{
    if (Application)
        throw EInvalidOperation("Only one application object may exist");
    pump_ = std::make_shared<PostedMessagePump>();
    if (pump_->fd < 0)
        throw EOutOfResources("Out of system resources");
    if (!QApplication::instance()) {
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "webcam";
        static char* argv[] = {name, nullptr};
        qtApplication_ = std::make_unique<QApplication>(argc, argv);
    }
    Application = this;
    vcl::InstallVideoWindows();
    context_ = std::make_unique<QObject>();
    auto* notifier = new QSocketNotifier(pump_->fd, QSocketNotifier::Read, context_.get());
    // A raw pointer is enough here, because the notifier belongs to context_, which is destroyed
    // before pump_. The wake-up hook below holds a shared pointer, keeping the descriptor open for
    // a thread still inside Wake.
    QObject::connect(notifier, &QSocketNotifier::activated, context_.get(), [pump = pump_.get()] { pump->Answer(); });
    winapi::SetPostedMessageWakeup([pump = pump_] { pump->Wake(); });
    pump_->Wake(); // messages posted before the application existed
}

TApplication::~TApplication()
{
    vcl::RemoveVideoWindows();
    winapi::SetPostedMessageWakeup({});
    // Forms go while Application and Qt still exist, since their OnDestroy handlers may use both
    // and widgets must not outlive QApplication. Resetting context_ then removes the notifier and
    // any queued Terminate call.
    DestroyComponents();
    context_.reset();
    Application = nullptr;
    qtApplication_.reset();
}

void TApplication::FormCreated(TForm* form)
{
    // OnCreate runs first, so MainForm is still null during the first form's OnCreate, and a form
    // whose OnCreate throws does not become the main form.
    form->AfterConstruction();
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::Notification(TComponent* component)
{
    if (component == mainForm_)
        mainForm_ = nullptr;
}

void TApplication::Run()
{
    if (mainForm_ && !terminated_)
        mainForm_->Show();
    // Something other than Terminate may make the loop quit; a new one is then started until
    // terminated_ is set.
    while (!terminated_) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
}

void TApplication::Terminate()
{
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            // If ProcessMessages delivers this call before Run, loop_ is null and the flag alone
            // makes Run return without showing the form.
            terminated_ = true;
            if (loop_)
                loop_->quit();
        },
        Qt::QueuedConnection);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    winapi::DispatchPostedMessages();
}

void TApplication::ShowException(const std::exception& E)
{
    std::string message = E.what();
    // "Disk full" is shown as "Disk full."; an empty message stays empty.
    if (!message.empty() && message.back() != '.')
        message += '.';
    MessageBox(GetForegroundWindow(), message, title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(TObject* Sender)
{
    try {
        // Valid only while an exception is being handled; a bare throw at any other time ends the
        // program.
        throw;
    } catch (const std::exception& e) {
        if (OnException)
            OnException(Sender, e);
        else
            ShowException(e);
    } catch (...) {
        Exception unknown("Unknown exception");
        if (OnException)
            OnException(Sender, unknown);
        else
            ShowException(unknown);
    }
}
