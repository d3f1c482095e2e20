/*
 * Implements the base classes of the visual controls, each of which may be shown by a Qt widget.
 * Qt mouse events enter through WidgetEvents, which turns them into calls of the control's virtual
 * methods, and those call the On... handlers. The parent's child list, the widget tree and the tab
 * list describe the same hierarchy, so SetParent changes them together. A change of bounds,
 * alignment or visibility makes the parent run Realign, and the aligning_ flag stops that pass
 * from starting itself again. Window messages take a separate path through WndProc and Dispatch to
 * a table of handlers keyed by message number.
 */
#include "vcl/Controls.h"

#include "vcl/ControlWidget.h"
#include "vcl/FormValue.h"
#include "vcl/Forms.h"
#include "vcl/QtBridge.h"

#include <QPainter>

#include <algorithm>

namespace vcl {

// Combines the modifier keys and the held buttons into one bit set, so Shift with a left press
// gives ssShift + ssLeft = 1 + 8 = 9. Qt leaves the button being released out of buttons(), so a
// left release arrives without ssLeft.
TShiftState WidgetEvents::Shift(const QMouseEvent* e)
{
    TShiftState s = 0;
    Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

TMouseButton WidgetEvents::Button(const QMouseEvent* e)
{
    switch (e->button()) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

// Remembers a left press before the handler runs, because MouseRelease counts a click only if the
// press began on this same control.
void WidgetEvents::MousePress(TControl* c, QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        c->pressed_ = true;
    CallGuarded(c, [&] { c->MouseDown(Button(e), Shift(e), p.x(), p.y()); });
}

void WidgetEvents::MouseRelease(TControl* c, QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    // The click is decided before MouseUp runs, while pressed_ still holds the state of the press.
    // The release must also fall inside the widget: at a width of 100, x = 99 clicks and x = 100
    // does not.
    bool click = c->pressed_ && e->button() == Qt::LeftButton && c->Widget() && c->Widget()->rect().contains(p);
    if (e->button() == Qt::LeftButton)
        c->pressed_ = false;
    // Both calls share one guard, so an exception from MouseUp also skips the Click.
    CallGuarded(c, [&] {
        c->MouseUp(Button(e), Shift(e), p.x(), p.y());
        if (click && c->ClicksOnMouseUp())
            c->Click();
    });
}

void WidgetEvents::MouseMove(TControl* c, QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    CallGuarded(c, [&] { c->MouseMove(Shift(e), p.x(), p.y()); });
}

void WidgetEvents::DoubleClick(TControl* c, QMouseEvent*)
{
    CallGuarded(c, [c] { c->DblClick(); });
}

} // namespace vcl

// ---- TControl ----------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>())
{
    // A change made while fontFromParent_ is set comes from SetParentFont and keeps the link to
    // the parent. Another change is the control's own font and ends the link, so later changes of
    // the parent's font no longer overwrite it.
    font_->OnChange = [this] {
        if (!fontFromParent_)
            parentFont_ = false;
        FontChanged();
    };
}

TControl::~TControl()
{
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = nullptr;
    // The QPointer becomes null if Qt has already destroyed the widget along with its parent
    // widget, so it is not deleted twice.
    delete widget_.data();
}

// The widget stays hidden until UpdateWidgetVisibility finds a parent. When this is called from a
// constructor, the virtual calls below reach only overrides of classes that are already
// constructed.
void TControl::AttachWidget(QWidget* widget)
{
    widget_ = widget;
    widget->hide();
    ApplyGeometry();
    ColorChanged();
}

// Negative sizes become 0, and unchanged bounds return early, which lets nested layout calls come
// to rest. An aligned control asks its parent for a new layout, except when that layout is what is
// moving it.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_)
        return;
    left_ = ALeft, top_ = ATop, width_ = AWidth, height_ = AHeight;
    ApplyGeometry();
    if (parent_ && align_ != alNone && !parent_->aligning_)
        parent_->Realign();
    Resized();
}

// A widget without a parent widget takes only the size; left_ and top_ are then not applied.
void TControl::ApplyGeometry()
{
    if (widget_ && widget_->parentWidget())
        widget_->setGeometry(left_, top_, width_, height_);
    else if (widget_)
        widget_->resize(width_, height_);
}

void TControl::Resized() {}

void TControl::SetAlign(TAlign value)
{
    if (value == align_)
        return;
    align_ = value;
    if (parent_)
        parent_->Realign();
}

void TControl::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    UpdateWidgetVisibility();
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

// A control without a parent stays hidden whatever visible_ says, as its widget would otherwise
// open as a separate window.
void TControl::UpdateWidgetVisibility()
{
    if (widget_)
        widget_->setVisible(visible_ && parent_ != nullptr);
}

void TControl::SetEnabled(bool value)
{
    enabled_ = value;
    if (widget_)
        widget_->setEnabled(value);
}

// Setting a colour ends the link to the parent's colour, even if the value is the same.
void TControl::SetColor(TColor value)
{
    parentColor_ = false;
    if (value == color_)
        return;
    color_ = value;
    ColorChanged();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < self->ControlCount; ++i)
            if (TControl* child = self->Controls(i); child->parentColor_) {
                // Writes the field directly, since SetColor would clear the child's parentColor_
                // and cut it off from later changes.
                child->color_ = value;
                child->ColorChanged();
            }
}

void TControl::ColorChanged()
{
    if (widget_)
        widget_->update();
}

void TControl::SetParentColor(bool value)
{
    parentColor_ = value;
    if (value && parent_) {
        color_ = parent_->color_;
        ColorChanged();
    }
}

// Copies the parent's font under the fontFromParent_ flag, so the OnChange handler does not take
// the copy for a font of the control's own.
void TControl::SetParentFont(bool value)
{
    parentFont_ = value;
    if (value && parent_) {
        fontFromParent_ = true;
        font_->Assign(parent_->font_.get());
        fontFromParent_ = false;
    }
}

void TControl::FontChanged()
{
    if (widget_) {
        // An empty QFont sets no attributes, so Qt lets the widget inherit its parent widget's
        // font.
        if (parentFont_)
            widget_->setFont(QFont());
        else
            widget_->setFont(vcl::ToQFont(*font_));
    }
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (int i = 0; i < self->ControlCount; ++i)
            if (TControl* child = self->Controls(i); child->parentFont_)
                child->SetParentFont(true);
}

void TControl::SetText(std::string value)
{
    if (value == text_)
        return;
    text_ = std::move(value);
    TextChanged();
}

// Moves the control to another parent, or to none for nullptr. The old parent drops it first, and
// the widget is moved before InsertControl, because Qt links tab order only between widgets of the
// same window.
void TControl::SetParent(TWinControl* value)
{
    if (value == parent_)
        return;
    // Walks up from the new parent before anything is changed. Putting A into its own child B
    // visits B, then A, and throws with the old parent still in place.
    for (TWinControl* p = value; p; p = p->parent_)
        if (p == this)
            throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = value;
    if (widget_)
        widget_->setParent(value ? value->ClientWidget() : nullptr);
    if (value) {
        value->InsertControl(this);
        if (parentFont_)
            SetParentFont(true);
        if (parentColor_)
            SetParentColor(true);
    }
    // Qt hides a widget when its parent changes and left_ and top_ now count from the new parent,
    // so geometry and visibility are both applied again.
    ApplyGeometry();
    UpdateWidgetVisibility();
    if (value && align_ != alNone)
        value->Realign();
}

bool TControl::PaintWidget(QPaintEvent*) { return false; }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

// Only schedules a paint, and Qt merges several requests into one; Repaint paints before it
// returns.
void TControl::Invalidate()
{
    if (widget_)
        widget_->update();
}

void TControl::Repaint()
{
    if (widget_)
        widget_->repaint();
}

void TControl::Update()
{
    if (widget_)
        widget_->repaint();
}

// Changes only the stacking of the widgets. The order in controls_ and tabList_ stays, so layout
// and tab order are unaffected.
void TControl::BringToFront()
{
    if (widget_)
        widget_->raise();
}

void TControl::SendToBack()
{
    if (widget_)
        widget_->lower();
}

namespace {

bool AlignFromIdent(const std::string& name, TAlign& align)
{
    static const std::pair<const char*, TAlign> names[] = {{"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom},
                                                          {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient},
                                                          {"alCustom", alCustom}};
    for (const auto& [n, a] : names)
        if (SameText(n, name)) {
            align = a;
            return true;
        }
    return false;
}

// Accepts a colour as a plain number, used as it is, or as a name looked up by IdentToColor.
TColor ColorValue(const vcl::FormValue& value)
{
    if (value.kind == vcl::FormValue::Kind::Integer)
        return value.AsInteger();
    TColor c = 0;
    if (!vcl::IdentToColor(value.AsIdentifier().c_str(), c))
        vcl::ThrowBadValue(value, "colour");
    return c;
}

} // namespace

// Assigns through the properties, so each value has the same effects on layout and painting as an
// assignment in code. "Font.Size" is passed to the font as "Size". Hint and the names beside it
// are accepted without effect, and unknown names go on to TComponent.
bool TControl::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Left") Left = value.AsInteger();
    else if (name == "Top") Top = value.AsInteger();
    else if (name == "Width") Width = value.AsInteger();
    else if (name == "Height") Height = value.AsInteger();
    else if (name == "ClientWidth") ClientWidth = value.AsInteger();
    else if (name == "ClientHeight") ClientHeight = value.AsInteger();
    else if (name == "Align") {
        TAlign a = alNone;
        if (!AlignFromIdent(value.AsIdentifier(), a))
            vcl::ThrowBadValue(value, "alignment");
        Align = a;
    } else if (name == "Visible") Visible = value.AsBoolean();
    else if (name == "Enabled") Enabled = value.AsBoolean();
    else if (name == "Color") Color = ColorValue(value);
    else if (name == "ParentColor") ParentColor = value.AsBoolean();
    else if (name == "ParentFont") ParentFont = value.AsBoolean();
    else if (name == "Caption") Caption = value.AsString();
    else if (name == "Text") Text = value.AsString();
    else if (name.rfind("Font.", 0) == 0) return font_->SetProperty(name.substr(5), value);
    else if (name == "OnClick") OnClick = value.AsEvent<TNotifyEvent>();
    else if (name == "OnDblClick") OnDblClick = value.AsEvent<TNotifyEvent>();
    else if (name == "OnMouseDown") OnMouseDown = value.AsEvent<TMouseEvent>();
    else if (name == "OnMouseUp") OnMouseUp = value.AsEvent<TMouseEvent>();
    else if (name == "OnMouseMove") OnMouseMove = value.AsEvent<TMouseMoveEvent>();
    else if (name == "Hint" || name == "ShowHint" || name == "ParentShowHint" || name == "Cursor") (void)value;
    else return TComponent::SetProperty(name, value);
    return true;
}

// ---- TWinControl -------------------------------------------------------------------

class TWinControl::WindowClient : public winapi::WindowClient {
public:
    explicit WindowClient(TWinControl& control) : control_(control) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        TMessage m{message, wParam, lParam, 0};
        vcl::CallGuarded(&control_, [&] { control_.WndProc(m); });
        return m.Result;
    }
    TWinControl& Control() const { return control_; }

private:
    TWinControl& control_;
};

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), client_(std::make_unique<WindowClient>(*this))
{
    MessageHandler(WM_SIZE, &TWinControl::WMSize);
}

TWinControl::~TWinControl()
{
    // The handle goes first, while the client_ it was created with still exists.
    if (handle_) {
        winapi::DestroyWindowHandle(handle_);
        handle_ = nullptr;
    }
    if (parent_) {
        parent_->RemoveControl(this);
        parent_ = nullptr;
    }
    while (!controls_.empty()) {
        TControl* last = controls_.back();
        RemoveControl(last);
        // RemoveControl leaves parent_ alone, so it is cleared here; otherwise the child's
        // destructor would call back into this half-destroyed parent.
        last->parent_ = nullptr;
        delete last;
    }
}

HWND TWinControl::GetHandle() const
{
    if (!handle_)
        handle_ = winapi::CreateWindowHandle(*client_);
    return handle_;
}

void TWinControl::WndProc(TMessage& Message) { Dispatch(Message); }

void TWinControl::DefaultHandler(TMessage& Message) { Message.Result = 0; }

void TWinControl::Dispatch(TMessage& Message)
{
    auto it = handlers_.find(Message.Msg);
    if (it != handlers_.end())
        it->second(Message);
    else
        DefaultHandler(Message);
}

LRESULT TWinControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage m{Msg, WParam, LParam, 0};
    WndProc(m);
    return m.Result;
}

void TWinControl::WMSize(TMessage& Message)
{
    Realign();
    Message.Result = 0;
}

// Lays out the children, then reports the client size as WM_SIZE if a handle exists and the size
// differs from the last one sent.
void TWinControl::Resized()
{
    Realign();
    int w = GetClientWidth(), h = GetClientHeight();
    if (handle_ && (w != sizeSentWidth_ || h != sizeSentHeight_)) {
        // Recorded before sending, so a handler that causes another Resized at the same size does
        // not trigger a second message. The message carries the width in the low word and the
        // height in the high word: 640 by 480 gives 0x01E00280.
        sizeSentWidth_ = w, sizeSentHeight_ = h;
        SendMessage(handle_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(w), static_cast<WORD>(h)));
    }
}

// Gives each aligned, visible child a strip of the remaining area, in the order top, bottom, left,
// right, client. In a 200 by 100 area, a top child 20 high and a bottom child 10 high leave y from
// 20 to 90; a left child 50 wide then gets (0, 20, 50, 70) and a client child (50, 20, 150, 70).
void TWinControl::Realign()
{
    if (aligning_ || Destroying())
        return;
    aligning_ = true;
    int left = 0, top = 0, right = GetClientWidth(), bottom = GetClientHeight();
    auto placed = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->align_ == align && c->visible_)
                list.push_back(c);
        // Children nearest the edge are placed first, so they keep their order from one layout to
        // the next; equal positions keep the order of insertion.
        std::stable_sort(list.begin(), list.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case alTop: return a->top_ < b->top_;
            case alBottom: return a->top_ + a->height_ > b->top_ + b->height_;
            case alLeft: return a->left_ < b->left_;
            case alRight: return a->left_ + a->width_ > b->left_ + b->width_;
            default: return false;
            }
        });
        return list;
    };
    for (TControl* c : placed(alTop)) {
        c->SetBounds(left, top, std::max(right - left, 0), c->height_);
        top += c->height_;
    }
    for (TControl* c : placed(alBottom)) {
        c->SetBounds(left, bottom - c->height_, std::max(right - left, 0), c->height_);
        bottom -= c->height_;
    }
    for (TControl* c : placed(alLeft)) {
        c->SetBounds(left, top, c->width_, std::max(bottom - top, 0));
        left += c->width_;
    }
    for (TControl* c : placed(alRight)) {
        c->SetBounds(right - c->width_, top, c->width_, std::max(bottom - top, 0));
        right -= c->width_;
    }
    for (TControl* c : placed(alClient))
        c->SetBounds(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    aligning_ = false;
}

void TWinControl::InsertControl(TControl* control)
{
    controls_.push_back(control);
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        tabList_.push_back(win);
        ApplyTabOrder();
    }
}

// Does not reset the control's parent_; that is left to the caller. The control must still be
// alive, since its align_ decides whether the others move up.
void TWinControl::RemoveControl(TControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), control), tabList_.end());
    if (control->align_ != alNone)
        Realign();
}

int TWinControl::GetTabOrder() const
{
    if (!parent_)
        return -1;
    const auto& list = parent_->tabList_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The control is taken out before the value is clamped, so the limit is the shortened list. In A,
// B, C, giving A the value 9 clamps it to 2 and yields B, C, A.
void TWinControl::SetTabOrder(int value)
{
    if (!parent_)
        return;
    auto& list = parent_->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    value = std::clamp(value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + value, this);
    parent_->ApplyTabOrder();
}

// Links each widget to the one before it; controls without a widget are skipped so that the chain
// stays connected.
void TWinControl::ApplyTabOrder()
{
    QWidget* previous = nullptr;
    for (TWinControl* c : tabList_) {
        QWidget* w = c->Widget();
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Switches between click-only focus and click plus Tab. A widget with NoFocus is left alone, so
// TabStop never makes it focusable.
void TWinControl::SetTabStop(bool value)
{
    tabStop_ = value;
    if (Widget() && Widget()->focusPolicy() != Qt::NoFocus && !value)
        Widget()->setFocusPolicy(Qt::ClickFocus);
    else if (Widget() && value && Widget()->focusPolicy() == Qt::ClickFocus)
        Widget()->setFocusPolicy(Qt::StrongFocus);
}

void TWinControl::SetFocus()
{
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }

bool TWinControl::CanFocus() const { return Widget() && Widget()->isEnabled() && Widget()->isVisible(); }

bool TWinControl::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "TabOrder")
        TabOrder = value.AsInteger();
    else if (name == "TabStop")
        TabStop = value.AsBoolean();
    else
        return TControl::SetProperty(name, value);
    return true;
}

bool TWinControl::AddLayoutChild(TComponent* child)
{
    auto* control = dynamic_cast<TControl*>(child);
    if (!control)
        return false;
    control->Parent = this;
    return true;
}

void TWinControl::Loaded()
{
    Realign();
    ApplyTabOrder();
}

namespace vcl {

// The cast yields nullptr for a window whose client is not one of these controls.
TWinControl* FindControl(HWND handle)
{
    auto* client = dynamic_cast<TWinControl::WindowClient*>(winapi::WindowClientOf(handle));
    return client ? &client->Control() : nullptr;
}

} // namespace vcl

// ---- TCustomControl ----------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), canvas_(std::make_unique<TCanvas>())
{
    auto* widget = new vcl::ControlWidget<QWidget>(this);
    // Tells Qt not to clear the background, so PaintWidget has to cover the whole exposed area
    // itself.
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    AttachWidget(widget);
}

TCustomControl::~TCustomControl() = default;

bool TCustomControl::PaintWidget(QPaintEvent* event)
{
    QPainter painter(Widget());
    painter.fillRect(event->rect(), vcl::ToQColor(Color));
    // Copied at each paint, so font changes made on the canvas by one Paint do not carry over to
    // the next.
    canvas_->Font->Assign(Font);
    canvas_->SetActivePainter(&painter);
    vcl::CallGuarded(this, [this] { Paint(); });
    // The painter is a local object, so the canvas must let go of it before this method returns.
    canvas_->SetActivePainter(nullptr);
    return true;
}
