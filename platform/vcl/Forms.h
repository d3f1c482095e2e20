// Forms and the application object.
#pragma once

#include "vcl/Controls.h"

#include <memory>

class QApplication;
class QEventLoop;
class QMenuBar;
class QObject;
class TMainMenu;

namespace vcl {
class FormWindow;
}

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A top-level window. Left, Top, Width and Height are its outer geometry, with the frame
// of the classic desktop (4-pixel borders, 19-pixel caption, 19-pixel menu bar), so the
// client area is what the form's layout was designed with. A size the window takes
// (from the user or the window system) is followed; Left and Top stay as last set, since
// window systems differ in how they place frames.
class TForm : public TWinControl {
public:
    static constexpr int kBorderWidth = 4;
    static constexpr int kCaptionHeight = 19;
    static constexpr int kMenuBarHeight = 19;

    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    vcl::Property<TForm, TMainMenu*> Menu{this, &TForm::GetMenu, &TForm::SetMenu};

    // OnCreate fires in AfterConstruction (Application->CreateForm calls it); OnDestroy in
    // BeforeDestruction (the owner, Free and Release call it), while the form is whole.
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // Hides the form, ends the application (the main form) or frees it, as OnClose says.
    void Close();
    // Frees the form once the current event has been handled.
    void Release();
    // Reads the form's layout file (the text form of its form resource).
    void LoadLayout(const std::string& path);

    void AfterConstruction() override;
    void BeforeDestruction() override;
    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;
    void Notification(TComponent* component) override;

    QWidget* ClientWidget() const override;
    // Internal: the Qt menu bar, nullptr while the form has no menu.
    QMenuBar* MenuBar() const;

protected:
    int GetClientWidth() const override;
    int GetClientHeight() const override;
    void SetClientWidth(int value) override;
    void SetClientHeight(int value) override;
    void TextChanged() override;
    void SetVisible(bool value) override;
    void ColorChanged() override;
    void ApplyGeometry() override;
    void UpdateWidgetVisibility() override;
    virtual bool CloseQuery();

private:
    friend class vcl::FormWindow;
    TMainMenu* GetMenu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    int MenuHeight() const { return menu_ ? kMenuBarHeight : 0; }
    void WindowResized(int width, int height);

    vcl::FormWindow* window_ = nullptr;
    QWidget* client_ = nullptr;
    TMainMenu* menu_ = nullptr;
    bool destroyFired_ = false;
};

// The application: owns the Qt application, runs the message loop (Qt's event loop,
// which also delivers posted window messages) and owns the forms.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize() {}
    // Creates a form owned by the application. The first form created becomes the main
    // form; OnCreate runs inside this call with Reference already set.
    template <class T>
    void CreateForm(T*& Reference)
    {
        T* form = new T(this);
        Reference = form;
        try {
            FormCreated(form);
        } catch (...) {
            Reference = nullptr;
            form->Free();
            throw;
        }
    }
    // Shows the main form and runs the loop until the application is terminated.
    void Run();
    // Ends Run the next time the loop runs (not before: a handler that calls Terminate
    // finishes first, and so does whatever the caller does next).
    void Terminate();
    void ProcessMessages();
    // The standard exception display: a box with the message, the error icon and OK.
    void ShowException(const std::exception& E);
    // Where exceptions escaping event handlers go: OnException, else ShowException.
    void HandleException(TObject* Sender);

    vcl::ReadOnlyProperty<TApplication, TForm*> MainForm{this, &TApplication::GetMainForm};
    vcl::ReadOnlyProperty<TApplication, bool> Terminated{this, &TApplication::GetTerminated};
    vcl::Property<TApplication, std::string> Title{this, &TApplication::GetTitle, &TApplication::SetTitle};

    std::function<void(TObject* Sender, const std::exception& E)> OnException;

private:
    struct PostedMessagePump;

    void FormCreated(TForm* form);
    TForm* GetMainForm() const { return mainForm_; }
    bool GetTerminated() const { return terminated_; }
    std::string GetTitle() const { return title_; }
    void SetTitle(std::string value) { title_ = std::move(value); }
    void Notification(TComponent* component) override;

    std::unique_ptr<QApplication> qtApplication_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<PostedMessagePump> pump_;
    QEventLoop* loop_ = nullptr;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::string title_ = "webcam";
};

extern TApplication* Application;

namespace vcl {
// Runs an event handler; an exception goes to the application's exception handling
// instead of into Qt's event loop.
void CallGuarded(TObject* sender, const std::function<void()>& handler);
} // namespace vcl
