/*
 * Combines a line edit and two arrow buttons into one control that holds a whole number. The
 * number has no field of its own: Text is the store, which Value parses on reading and formats on
 * writing. Typing copies the edit into Text, while changes made by code or the buttons go from
 * Text to the edit through TextChanged. The updating_ flag tells the two directions apart.
 */
#include "vcl/CSpin.h"

#include "vcl/ControlWidget.h"
#include "vcl/FormValue.h"
#include "vcl/Forms.h"
#include "vcl/QtBridge.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

// Becomes the Qt parent of the three parts, so they are deleted together with it.
class SpinWidget : public vcl::ControlWidget<QWidget> {
public:
    SpinWidget(TControl* control, QLineEdit* edit, QToolButton* up, QToolButton* down)
        : ControlWidget<QWidget>(control), edit_(edit), up_(up), down_(down)
    {
        edit_->setParent(this);
        up_->setParent(this);
        down_->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // Narrow controls give the buttons at most half the width: 20 pixels leave 10 for each
        // part.
        int buttonWidth = std::min(15, width() / 2);
        edit_->setGeometry(0, 0, width() - buttonWidth, height());
        up_->setGeometry(width() - buttonWidth, 0, buttonWidth, height() / 2);
        // Takes the remainder, so an odd height leaves no gap: 21 splits into 10 and 11.
        down_->setGeometry(width() - buttonWidth, height() / 2, buttonWidth, height() - height() / 2);
        ControlWidget<QWidget>::resizeEvent(e);
    }

private:
    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace

TCSpinEdit::TCSpinEdit(TComponent* AOwner)
    : TWinControl(AOwner), edit_(new QLineEdit), up_(new QToolButton), down_(new QToolButton)
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Without focus of their own, the buttons leave the keyboard focus where it is when clicked.
    up_->setFocusPolicy(Qt::NoFocus);
    down_->setFocusPolicy(Qt::NoFocus);
    auto* widget = new SpinWidget(this, edit_, up_, down_);
    QObject::connect(up_, &QToolButton::clicked, widget, [this] { vcl::CallGuarded(this, [this] { StepUp(); }); });
    QObject::connect(down_, &QToolButton::clicked, widget, [this] { vcl::CallGuarded(this, [this] { StepDown(); }); });
    // Qt sends textEdited for the user's edits but not for setText, so TextChanged cannot start
    // this handler again.
    QObject::connect(edit_, &QLineEdit::textEdited, widget, [this](const QString& text) {
        // While this is set, TextChanged neither writes the text back into the edit nor calls
        // OnChange, which is called once below.
        updating_ = true;
        Text = vcl::FromQString(text);
        updating_ = false;
        vcl::CallGuarded(this, [this] {
            if (OnChange)
                OnChange(this);
        });
    });
    width_ = 121, height_ = 22;
    Color = clWindow;
    AttachWidget(widget);
    Text = "0";
}

int TCSpinEdit::Checked(int value) const
{
    if (min_ == 0 && max_ == 0)
        return value;
    // Ordering the limits keeps std::clamp's precondition when they are reversed: with MinValue 5
    // and MaxValue 0, a value of 9 becomes 5.
    return std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

int TCSpinEdit::GetValue() const
{
    int value = 0;
    if (vcl::TryStrToInt(Text, value))
        return value;
    const_cast<TCSpinEdit*>(this)->Text = "0";
    return 0;
}

// The limits are applied only on writing. Typed text is not clamped, and a later change of
// MinValue or MaxValue leaves the current number alone.
void TCSpinEdit::SetValue(int value) { Text = IntToStr(Checked(value)); }

void TCSpinEdit::TextChanged()
{
    if (!updating_)
        edit_->setText(vcl::ToQString(Text));
    if (!updating_ && OnChange)
        vcl::CallGuarded(this, [this] { OnChange(this); });
}

void TCSpinEdit::ColorChanged()
{
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, vcl::ToQColor(Color));
    edit_->setPalette(palette);
}

// Properties take effect in the order they arrive, so a Value set before its limits is not clamped
// by them.
bool TCSpinEdit::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Value") Value = value.AsInteger();
    else if (name == "MinValue") MinValue = value.AsInteger();
    else if (name == "MaxValue") MaxValue = value.AsInteger();
    else if (name == "Increment") Increment = value.AsInteger();
    else if (name == "OnChange") OnChange = value.AsEvent<TNotifyEvent>();
    else if (name == "EditorEnabled") edit_->setReadOnly(!value.AsBoolean());
    else return TWinControl::SetProperty(name, value);
    return true;
}
