// Controls: TControl, TWinControl (window handle, message dispatch) and TCustomControl.
#pragma once

#include "vcl/Component.h"
#include "vcl/Graphics.h"
#include "winapi/Window.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QWidget;
class QPaintEvent;
class TWinControl;

namespace vcl {
struct WidgetEvents;
// The control that owns a window handle, or nullptr.
TWinControl* FindControl(HWND handle);
} // namespace vcl

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// A window message as the handlers of a control receive it.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    vcl::Property<TControl, int> Left{this, &TControl::GetLeft, &TControl::SetLeft};
    vcl::Property<TControl, int> Top{this, &TControl::GetTop, &TControl::SetTop};
    vcl::Property<TControl, int> Width{this, &TControl::GetWidth, &TControl::SetWidth};
    vcl::Property<TControl, int> Height{this, &TControl::GetHeight, &TControl::SetHeight};
    vcl::Property<TControl, int> ClientWidth{this, &TControl::GetClientWidth, &TControl::SetClientWidth};
    vcl::Property<TControl, int> ClientHeight{this, &TControl::GetClientHeight, &TControl::SetClientHeight};
    vcl::Property<TControl, TAlign> Align{this, &TControl::GetAlign, &TControl::SetAlign};
    vcl::Property<TControl, bool> Visible{this, &TControl::GetVisible, &TControl::SetVisible};
    vcl::Property<TControl, bool> Enabled{this, &TControl::GetEnabled, &TControl::SetEnabled};
    vcl::Property<TControl, TColor> Color{this, &TControl::GetColor, &TControl::SetColor};
    vcl::Property<TControl, bool> ParentColor{this, &TControl::GetParentColor, &TControl::SetParentColor};
    vcl::Property<TControl, bool> ParentFont{this, &TControl::GetParentFont, &TControl::SetParentFont};
    vcl::ReadOnlyProperty<TControl, TFont*> Font{this, &TControl::GetFont};
    vcl::Property<TControl, std::string> Caption{this, &TControl::GetText, &TControl::SetText};
    vcl::Property<TControl, std::string> Text{this, &TControl::GetText, &TControl::SetText};
    vcl::Property<TControl, TWinControl*> Parent{this, &TControl::GetParent, &TControl::SetParent};

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    TRect ClientRect() const { return {0, 0, GetClientWidth(), GetClientHeight()}; }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void Invalidate();
    void Repaint();
    void Update();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();
    virtual void Click();

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

    // Internal: the Qt widget showing the control, nullptr for controls without one.
    QWidget* Widget() const { return widget_; }

protected:
    // Takes ownership of the widget that shows this control.
    void AttachWidget(QWidget* widget);
    virtual int GetClientWidth() const { return width_; }
    virtual int GetClientHeight() const { return height_; }
    virtual void SetClientWidth(int value) { SetWidth(value); }
    virtual void SetClientHeight(int value) { SetHeight(value); }
    virtual void SetText(std::string value);
    std::string GetText() const { return text_; }
    virtual void TextChanged() {}
    virtual void SetVisible(bool value);
    virtual void SetEnabled(bool value);
    virtual void SetColor(TColor value);
    virtual void ColorChanged();
    virtual void FontChanged();
    virtual void SetParent(TWinControl* value);
    // Called with the control's widget whenever Qt asks it to paint; true when handled.
    virtual bool PaintWidget(QPaintEvent* event);
    // Mouse releases over the control count as clicks (not for controls with their own).
    virtual bool ClicksOnMouseUp() const { return true; }
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void DblClick();
    // The widget's size changed (by layout or by the user).
    virtual void Resized();
    virtual void ApplyGeometry();
    virtual void UpdateWidgetVisibility();
    bool Destroying() const { return TComponent::Destroying(); }

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;

private:
    friend struct vcl::WidgetEvents;
    friend class TWinControl;

    int GetLeft() const { return left_; }
    int GetTop() const { return top_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    TAlign GetAlign() const { return align_; }
    void SetAlign(TAlign value);
    bool GetVisible() const { return visible_; }
    bool GetEnabled() const { return enabled_; }
    TColor GetColor() const { return color_; }
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool value);
    bool GetParentFont() const { return parentFont_; }
    void SetParentFont(bool value);
    TFont* GetFont() const { return font_.get(); }
    TWinControl* GetParent() const { return parent_; }

    QPointer<QWidget> widget_;
    std::unique_ptr<TFont> font_;
    TWinControl* parent_ = nullptr;
    TAlign align_ = alNone;
    bool enabled_ = true;
    bool parentColor_ = false;
    bool parentFont_ = true;
    bool fontFromParent_ = false;
    TColor color_ = clBtnFace;
    std::string text_;
    bool pressed_ = false;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The window handle, created on first use and registered with the window layer.
    vcl::ReadOnlyProperty<TWinControl, HWND> Handle{this, &TWinControl::GetHandle};
    vcl::Property<TWinControl, int> TabOrder{this, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder};
    vcl::Property<TWinControl, bool> TabStop{this, &TWinControl::GetTabStop, &TWinControl::SetTabStop};
    vcl::ReadOnlyProperty<TWinControl, int> ControlCount{this, &TWinControl::GetControlCount};

    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded() { (void)GetHandle(); }
    void SetFocus();
    bool Focused() const;
    bool CanFocus() const;
    // Lays the aligned child controls out again.
    void Realign();
    // Delivers a message to this control's handlers.
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;
    bool AddLayoutChild(TComponent* child) override;
    void Loaded() override;

    // Internal: where child widgets go.
    virtual QWidget* ClientWidget() const { return Widget(); }

protected:
    // Routes a message: a registered handler for its number, else DefaultHandler.
    virtual void WndProc(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message);
    void Dispatch(TMessage& Message);
    // Registers the handler of one message number, as a message map entry does; a later
    // registration (a derived class) replaces an earlier one, which the new handler
    // calls directly as its inherited handling.
    template <class C, class M>
    void MessageHandler(UINT message, void (C::*handler)(M&))
    {
        static_assert(sizeof(M) == sizeof(TMessage), "a message record has the layout of TMessage");
        C* self = static_cast<C*>(this);
        handlers_[message] = [self, handler](TMessage& m) { (self->*handler)(reinterpret_cast<M&>(m)); };
    }
    // The inherited size handling: the aligned children follow the new client size.
    void WMSize(TMessage& Message);

    void Resized() override;
    void ApplyTabOrder();

private:
    class WindowClient;
    friend class TControl;
    friend TWinControl* vcl::FindControl(HWND handle);

    HWND GetHandle() const;
    int GetTabOrder() const;
    void SetTabOrder(int value);
    bool GetTabStop() const { return tabStop_; }
    void SetTabStop(bool value);
    int GetControlCount() const { return static_cast<int>(controls_.size()); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    std::unordered_map<UINT, std::function<void(TMessage&)>> handlers_;
    std::unique_ptr<WindowClient> client_;
    mutable HWND handle_ = nullptr;
    int sizeSentWidth_ = -1, sizeSentHeight_ = -1;
    bool tabStop_ = true;
    bool aligning_ = false;
};

// A windowed control that draws itself: its Color fills what nothing covers, and Paint
// draws on its Canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    vcl::ReadOnlyProperty<TCustomControl, TCanvas*> Canvas{this, &TCustomControl::GetCanvas};

protected:
    virtual void Paint() {}
    bool PaintWidget(QPaintEvent* event) override;

private:
    TCanvas* GetCanvas() const { return canvas_.get(); }
    std::unique_ptr<TCanvas> canvas_;
};
