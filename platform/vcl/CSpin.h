// TCSpinEdit: an edit holding a whole number, with up and down buttons.
#pragma once

#include "vcl/Controls.h"

class QLineEdit;
class QToolButton;

class TCSpinEdit : public TWinControl {
public:
    explicit TCSpinEdit(TComponent* AOwner);

    // Reading a text that is not a whole number gives 0 and resets the edit to "0".
    // Writing keeps the value within MinValue..MaxValue unless both are 0 (no bounds).
    vcl::Property<TCSpinEdit, int> Value{this, &TCSpinEdit::GetValue, &TCSpinEdit::SetValue};
    vcl::Property<TCSpinEdit, int> MinValue{this, &TCSpinEdit::GetMinValue, &TCSpinEdit::SetMinValue};
    vcl::Property<TCSpinEdit, int> MaxValue{this, &TCSpinEdit::GetMaxValue, &TCSpinEdit::SetMaxValue};
    vcl::Property<TCSpinEdit, int> Increment{this, &TCSpinEdit::GetIncrement, &TCSpinEdit::SetIncrement};
    TNotifyEvent OnChange;

    // The buttons' actions.
    void StepUp() { Value = Value + Increment; }
    void StepDown() { Value = Value - Increment; }

    bool SetProperty(const std::string& name, const vcl::FormValue& value) override;
    // Internal: the edit part.
    QLineEdit* Editor() const { return edit_; }

protected:
    void TextChanged() override;
    void ColorChanged() override;
    bool ClicksOnMouseUp() const override { return false; }

private:
    int GetValue() const;
    void SetValue(int value);
    int GetMinValue() const { return min_; }
    void SetMinValue(int value) { min_ = value; }
    int GetMaxValue() const { return max_; }
    void SetMaxValue(int value) { max_ = value; }
    int GetIncrement() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    int Checked(int value) const;

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0;
    int max_ = 0;
    int increment_ = 1;
    bool updating_ = false;
};
