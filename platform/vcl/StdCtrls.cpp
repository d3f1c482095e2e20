/*
 * Implements the standard form controls on top of Qt widgets. Each constructor creates the widget,
 * connects its signals, sets the default size and hands the widget to the base class with
 * AttachWidget. Values set by the program reach the widget through hooks such as TextChanged, and
 * user input comes back through Qt signals that store the value and then call the form's handlers
 * inside CallGuarded. In the edit, combo box and memo, updating_ marks a transfer in progress, so
 * that a change in one direction does not start one in the other.
 */
#include "vcl/StdCtrls.h"

#include "vcl/ControlWidget.h"
#include "vcl/FormValue.h"
#include "vcl/Forms.h"
#include "vcl/QtBridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

// ---- TButton -----------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner)
{
    button_ = new vcl::ControlWidget<QPushButton>(this);
    // An auto-default button in a Qt dialog would be pressed by Enter whenever it has the focus;
    // only SetDefault should decide that.
    button_->setAutoDefault(false);
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { vcl::CallGuarded(this, [this] { Click(); }); });
    width_ = 75, height_ = 25;
    AttachWidget(button_);
}

void TButton::TextChanged() { button_->setText(vcl::ToQString(Caption)); }

bool TButton::GetDefault() const { return button_->isDefault(); }

void TButton::SetDefault(bool value) { button_->setDefault(value); }

// ---- TEdit -------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    edit_ = new vcl::ControlWidget<QLineEdit>(this);
    // Qt sends textEdited for the user's edits but not for setText, so text set by the program
    // does not come back through here.
    QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this](const QString& text) {
        if (updating_)
            return;
        // Storing Text can call TextChanged, which would write the same text into the widget again
        // and move the cursor while the user types.
        updating_ = true;
        Text = vcl::FromQString(text);
        updating_ = false;
        // Called after the text is stored and the flag is cleared: the handler reads the new Text,
        // and a Text it assigns still reaches the widget.
        vcl::CallGuarded(this, [this] { Change(); });
    });
    width_ = 121, height_ = 21;
    Color = clWindow;
    AttachWidget(edit_);
    ColorChanged();
}

void TEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

void TEdit::TextChanged()
{
    if (updating_)
        return;
    updating_ = true;
    edit_->setText(vcl::ToQString(Text));
    updating_ = false;
}

void TEdit::ColorChanged()
{
    if (!edit_)
        return;
    QPalette palette = edit_->palette();
    // Base is the palette role behind the text in entry widgets; Window would not colour the
    // field.
    palette.setColor(QPalette::Base, vcl::ToQColor(Color));
    edit_->setPalette(palette);
}

bool TEdit::GetReadOnly() const { return edit_->isReadOnly(); }

void TEdit::SetReadOnly(bool value) { edit_->setReadOnly(value); }

bool TEdit::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "ReadOnly")
        ReadOnly = value.AsBoolean();
    else if (name == "OnChange")
        OnChange = value.AsEvent<TNotifyEvent>();
    else
        return TWinControl::SetProperty(name, value);
    return true;
}

// ---- TCheckBox ---------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner)
{
    box_ = new vcl::ControlWidget<QCheckBox>(this);
    // Qt sends clicked for the user's clicks but not for setChecked, so SetChecked has to call
    // Click itself and no change is reported twice.
    QObject::connect(box_, &QCheckBox::clicked, box_, [this] { vcl::CallGuarded(this, [this] { Click(); }); });
    width_ = 97, height_ = 17;
    AttachWidget(box_);
}

void TCheckBox::TextChanged() { box_->setText(vcl::ToQString(Caption)); }

bool TCheckBox::GetChecked() const { return box_->isChecked(); }

void TCheckBox::SetChecked(bool value)
{
    // Setting the state it already has is no click, which also ends the recursion if an OnClick
    // handler assigns Checked the same value.
    if (value == box_->isChecked())
        return;
    box_->setChecked(value);
    // Setting the state from code counts as a click, as in the window library.
    vcl::CallGuarded(this, [this] { Click(); });
}

bool TCheckBox::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    // Writes to the widget rather than to Checked, so loading a form does not run the click
    // handler. Both a state name such as cbChecked and a boolean are understood.
    if (name == "Checked" || name == "State") {
        if (value.kind == vcl::FormValue::Kind::Identifier && SameText(value.text, "cbChecked"))
            box_->setChecked(true);
        else if (value.kind == vcl::FormValue::Kind::Identifier && SameText(value.text, "cbUnchecked"))
            box_->setChecked(false);
        else
            box_->setChecked(value.AsBoolean());
    } else if (name == "Alignment" || name == "AllowGrayed") {
        (void)value;
    } else {
        return TWinControl::SetProperty(name, value);
    }
    return true;
}

// ---- TComboBox ---------------------------------------------------------------------

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), items_(std::make_unique<TStringList>())
{
    combo_ = new vcl::ControlWidget<QComboBox>(this);
    combo_->setEditable(true);
    // Qt would otherwise add typed text to its own list on Enter, and the widget's rows would no
    // longer match items_.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // items_ is the master list; the widget's rows are a copy that ItemsChanged refills.
    items_->OnChange = [this] { ItemsChanged(); };
    QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_, [this](int) {
        if (updating_)
            return;
        // Keeps TextChanged from writing the chosen text back into the edit part. The flag is
        // cleared again before OnChange, so the handler may change the text or the selection.
        updating_ = true;
        Text = vcl::FromQString(combo_->currentText());
        updating_ = false;
        vcl::CallGuarded(this, [this] {
            if (OnChange)
                OnChange(this);
        });
    });
    QObject::connect(combo_, &QComboBox::editTextChanged, combo_, [this](const QString& text) {
        if (updating_)
            return;
        updating_ = true;
        Text = vcl::FromQString(text);
        updating_ = false;
    });
    width_ = 145, height_ = 21;
    AttachWidget(combo_);
}

// The hook captures this, so it is removed before the members are destroyed.
TComboBox::~TComboBox() { items_->OnChange = nullptr; }

void TComboBox::ItemsChanged()
{
    // Clearing and refilling makes Qt send index and text signals; the flag keeps them from
    // overwriting Text or calling OnChange.
    updating_ = true;
    std::string text = Text;
    combo_->clear();
    for (const std::string& item : items_->ToVector())
        combo_->addItem(vcl::ToQString(item));
    // Qt selects the first row added to an empty combo box. The selection is removed and the
    // earlier text put back, so changing the list does not choose an item.
    combo_->setCurrentIndex(-1);
    if (combo_->isEditable())
        combo_->setEditText(vcl::ToQString(text));
    updating_ = false;
}

int TComboBox::GetItemIndex() const
{
    // The selection follows the edit part: typed text that differs selects nothing.
    int index = combo_->currentIndex();
    // With "Green" selected at index 1 and the text edited to "Greenish", Qt may still report 1;
    // the differing text makes the answer -1.
    if (index >= 0 && combo_->isEditable() && combo_->itemText(index) != combo_->currentText())
        return -1;
    return index;
}

void TComboBox::SetItemIndex(int value)
{
    // With three items the valid values are 0 to 2; a 3 becomes -1, which clears both the
    // selection and the text.
    if (value < -1 || value >= items_->Count)
        value = -1;
    // Both signal handlers return while this is set, so a selection made by the program does not
    // call OnChange.
    updating_ = true;
    combo_->setCurrentIndex(value);
    std::string text = value >= 0 ? items_->Strings[value]() : std::string();
    if (combo_->isEditable())
        combo_->setEditText(vcl::ToQString(text));
    Text = text;
    updating_ = false;
}

void TComboBox::SetStyle(TComboBoxStyle value)
{
    style_ = value;
    // Only csDropDownList takes away the edit part; the other styles give the same editable
    // widget.
    combo_->setEditable(value != csDropDownList);
}

void TComboBox::TextChanged()
{
    if (updating_)
        return;
    updating_ = true;
    // A drop-down list has no edit part to write to.
    if (combo_->isEditable())
        combo_->setEditText(vcl::ToQString(Text));
    updating_ = false;
}

bool TComboBox::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Items.Strings") {
        vcl::AssignList(*items_, value);
    } else if (name == "ItemIndex") {
        ItemIndex = value.AsInteger();
    } else if (name == "ItemHeight") {
        ItemHeight = value.AsInteger();
    } else if (name == "Style") {
        const std::string& s = value.AsIdentifier();
        // Names are compared without regard to case, and an unknown one falls back to csDropDown.
        Style = SameText(s, "csDropDownList") ? csDropDownList : SameText(s, "csSimple") ? csSimple : csDropDown;
    } else if (name == "OnChange") {
        OnChange = value.AsEvent<TNotifyEvent>();
    } else {
        return TWinControl::SetProperty(name, value);
    }
    return true;
}

// ---- TMemo -------------------------------------------------------------------------

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner), lines_(std::make_unique<TStringList>())
{
    edit_ = new vcl::ControlWidget<QPlainTextEdit>(this);
    lines_->OnChange = [this] { LinesChanged(); };
    // Unlike the line edit's signal, this one is also sent when the program calls setPlainText, so
    // the flag set in LinesChanged is what tells the two apart.
    QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] {
        if (updating_)
            return;
        updating_ = true;
        std::vector<std::string> lines;
        for (QTextBlock b = edit_->document()->begin(); b.isValid(); b = b.next())
            lines.push_back(vcl::FromQString(b.text()));
        // An empty Qt document still has one empty block. It counts as no lines, so clearing the
        // memo gives an empty list rather than one blank line.
        if (lines.size() == 1 && lines.front().empty())
            lines.clear();
        // The flag stays set until after EndUpdate, so no notice from the list makes LinesChanged
        // reload the widget, which would lose the cursor position and undo history.
        lines_->BeginUpdate();
        lines_->Clear();
        for (const std::string& l : lines)
            lines_->Add(l);
        lines_->EndUpdate();
        updating_ = false;
    });
    width_ = 185, height_ = 89;
    Color = clWindow;
    AttachWidget(edit_);
}

TMemo::~TMemo() { lines_->OnChange = nullptr; }

void TMemo::LinesChanged()
{
    if (updating_)
        return;
    updating_ = true;
    QStringList lines;
    for (const std::string& l : lines_->ToVector())
        lines << vcl::ToQString(l);
    // One line feed between lines gives one text block per line, the same division the signal
    // handler reads back.
    edit_->setPlainText(lines.join(QLatin1Char('\n')));
    updating_ = false;
}

bool TMemo::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "Lines.Strings") {
        vcl::AssignList(*lines_, value);
    } else if (name == "ScrollBars" || name == "WordWrap" || name == "ReadOnly") {
        (void)value;
    } else {
        return TWinControl::SetProperty(name, value);
    }
    return true;
}

// ---- TLabel ------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner)
{
    label_ = new vcl::ControlWidget<QLabel>(this);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    width_ = 32, height_ = 13;
    AttachWidget(label_);
}

void TLabel::TextChanged()
{
    label_->setText(vcl::ToQString(Caption));
    FitText();
}

void TLabel::ColorChanged()
{
    if (!label_)
        return;
    // The label paints its own background only when it is opaque and has a colour of its own;
    // otherwise what lies behind it shows through.
    label_->setAutoFillBackground(!transparent_ && !ParentColor);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::Window, vcl::ToQColor(Color));
    palette.setColor(QPalette::WindowText, vcl::ToQColor(Font->Color));
    label_->setPalette(palette);
}

void TLabel::FontChanged()
{
    // FitText measures with the widget's font, so the base class handles the change before the
    // text is fitted.
    TControl::FontChanged();
    if (!label_)
        return;
    ColorChanged(); // the text colour is the font's
    FitText();
}

void TLabel::SetAutoSize(bool value)
{
    autoSize_ = value;
    FitText();
}

void TLabel::FitText()
{
    // A layout's boxes stand as declared: they were sized on the design machine.
    if (!autoSize_ || IsLoading())
        return;
    // Grows to show the whole text; never shrinks below the declared box.
    QFontMetrics metrics(label_->font());
    QSize text = metrics.size(0, label_->text());
    // A box of 32 by 13 with text of 50 by 15 grows to 50 by 15; text of 20 by 10 leaves it alone.
    // The grown size is the minimum next time, so a shorter text does not shrink it back.
    SetBounds(left_, top_, std::max(width_, text.width()), std::max(height_, text.height()));
}

bool TLabel::SetProperty(const std::string& name, const vcl::FormValue& value)
{
    if (name == "AutoSize") {
        AutoSize = value.AsBoolean();
    } else if (name == "Transparent") {
        transparent_ = value.AsBoolean();
        // transparent_ is set directly here, so the background has to be refreshed by hand.
        ColorChanged();
    } else if (name == "Alignment" || name == "Layout" || name == "WordWrap" || name == "FocusControl") {
        (void)value;
    } else {
        return TControl::SetProperty(name, value);
    }
    return true;
}
