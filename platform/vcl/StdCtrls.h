// Standard controls: TButton, TEdit, TCheckBox, TComboBox, TMemo, TLabel.
#pragma once

#include "vcl/Controls.h"
#include "vcl/StringList.h"

// The controls below hold their widgets by pointer only, so declaring the names is enough here; a
// source that calls into a widget has to include its Qt header.
class QPushButton;
class QLineEdit;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QLabel;

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    // The initialiser may name GetDefault and SetDefault although they are private and declared
    // further down, because a default member initialiser is compiled as if the class were
    // complete. The properties of the other controls are bound in the same way.
    vcl::Property<TButton, bool> Default{this, &TButton::GetDefault, &TButton::SetDefault};

protected:
    void TextChanged() override;
    bool ClicksOnMouseUp() const override { return false; }

private:
    bool GetDefault() const;
    void SetDefault(bool value);
    QPushButton* button_;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    TNotifyEvent OnChange;
    vcl::Property<TEdit, bool> ReadOnly{this, &TEdit::GetReadOnly, &TEdit::SetReadOnly};

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    void TextChanged() override;
    void ColorChanged() override;
    bool ClicksOnMouseUp() const override { return false; }
    // Lets derived classes reach the widget without being able to replace the pointer, since edit_
    // itself is private.
    QLineEdit* LineEdit() const { return edit_; }
    // The user changed the text.
    virtual void Change();

private:
    bool GetReadOnly() const;
    void SetReadOnly(bool value);
    QLineEdit* edit_;
    bool updating_ = false;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    vcl::Property<TCheckBox, bool> Checked{this, &TCheckBox::GetChecked, &TCheckBox::SetChecked};

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    void TextChanged() override;
    bool ClicksOnMouseUp() const override { return false; }

private:
    bool GetChecked() const;
    void SetChecked(bool value);
    QCheckBox* box_;
};

// The values run 0, 1, 2 in this order, so inserting or reordering a style changes the number
// behind those that follow.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

// An editable drop-down list: Text is whatever the edit part shows.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;

    // Read-only covers the pointer, not the list: callers cannot swap the list but may change its
    // entries. The combo box owns it, so the pointer must not be deleted and is dead once the
    // control is destroyed.
    vcl::ReadOnlyProperty<TComboBox, TStrings*> Items{this, &TComboBox::GetItems};
    vcl::Property<TComboBox, int> ItemIndex{this, &TComboBox::GetItemIndex, &TComboBox::SetItemIndex};
    vcl::Property<TComboBox, int> ItemHeight{this, &TComboBox::GetItemHeight, &TComboBox::SetItemHeight};
    vcl::Property<TComboBox, TComboBoxStyle> Style{this, &TComboBox::GetStyle, &TComboBox::SetStyle};
    TNotifyEvent OnChange;

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    void TextChanged() override;
    bool ClicksOnMouseUp() const override { return false; }

private:
    TStrings* GetItems() const { return items_.get(); }
    int GetItemIndex() const;
    void SetItemIndex(int value);
    int GetItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value) { itemHeight_ = value; }
    TComboBoxStyle GetStyle() const { return style_; }
    void SetStyle(TComboBoxStyle value);
    void ItemsChanged();

    // Members are set up in declaration order, so this is still null while the properties above
    // are initialised; nothing may read Items until the constructor has filled it.
    std::unique_ptr<TStringList> items_;
    QComboBox* combo_;
    int itemHeight_ = 13;
    TComboBoxStyle style_ = csDropDown;
    bool updating_ = false;
};

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;

    vcl::ReadOnlyProperty<TMemo, TStrings*> Lines{this, &TMemo::GetLines};

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    bool ClicksOnMouseUp() const override { return false; }

private:
    TStrings* GetLines() const { return lines_.get(); }
    void LinesChanged();

    // Sole owner of the list behind Lines. Replacing this object would leave callers that kept the
    // pointer with a dangling one, so change its contents instead.
    std::unique_ptr<TStringList> lines_;
    QPlainTextEdit* edit_;
    bool updating_ = false;
};

// A text on its parent; it has no window handle of its own in the window library, but
// here it is a widget like the rest. With AutoSize it grows to fit a caption or font
// changed at run time; a form layout's box is kept as declared.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    vcl::Property<TLabel, bool> AutoSize{this, &TLabel::GetAutoSize, &TLabel::SetAutoSize};

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;

protected:
    void TextChanged() override;
    void ColorChanged() override;
    void FontChanged() override;

private:
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    void FitText();
    QLabel* label_;
    bool autoSize_ = true;
    bool transparent_ = false;
};
