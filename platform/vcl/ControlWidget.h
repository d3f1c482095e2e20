// The Qt widgets behind controls forward their input and paint events to the control;
// internal to the window library.
#pragma once

#include "vcl/Controls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWidget>

#include <utility>

namespace vcl {

// Passes Qt events on to the control. Being outside the template, these functions are shared by
// every ControlWidget whatever its base.
struct WidgetEvents {
    static TShiftState Shift(const QMouseEvent* e);
    static TMouseButton Button(const QMouseEvent* e);
    static void MousePress(TControl* c, QMouseEvent* e);
    static void MouseRelease(TControl* c, QMouseEvent* e);
    static void MouseMove(TControl* c, QMouseEvent* e);
    static void DoubleClick(TControl* c, QMouseEvent* e);
    static void Resized(TControl* c) { c->Resized(); }
    static bool Paint(TControl* c, QPaintEvent* e) { return c->PaintWidget(e); }
};

// Adds forwarding to any Qt widget class. For input and resizing, the base handles the event
// first, so the control is called after the widget has updated itself.
template <class Base>
class ControlWidget : public Base {
public:
    // Arguments after the control go to the base's constructor unchanged.
    template <class... Args>
    explicit ControlWidget(TControl* control, Args&&... args) : Base(std::forward<Args>(args)...), control_(control)
    {
    }
    TControl* Control() const { return control_; }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        Base::mousePressEvent(e);
        WidgetEvents::MousePress(control_, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        Base::mouseReleaseEvent(e);
        WidgetEvents::MouseRelease(control_, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        Base::mouseMoveEvent(e);
        WidgetEvents::MouseMove(control_, e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // QWidget's default handler calls mousePressEvent, so with such a base the control gets a
        // MousePress before the DoubleClick.
        Base::mouseDoubleClickEvent(e);
        WidgetEvents::DoubleClick(control_, e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        Base::resizeEvent(e);
        WidgetEvents::Resized(control_);
    }
    void paintEvent(QPaintEvent* e) override
    {
        // Painting reverses the order: the base draws only if the control returns false.
        if (!WidgetEvents::Paint(control_, e))
            Base::paintEvent(e);
    }

private:
    // Not owned, and used without a null test, so it must stay valid as long as events arrive.
    TControl* control_;
};

} // namespace vcl
