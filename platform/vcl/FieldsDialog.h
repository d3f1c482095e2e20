// The window of a dialog made of fields: a device's or codec's own dialog (one form) or a
// property frame (one tab per page, OK, Cancel and, when the request offers it, Apply).
// A number is a slider with a spin box, a choice a drop-down list, an automatic mode an
// "Auto" check box that greys the value while it is on. Apply is enabled while the fields
// differ from what the pages last showed; pressing it applies them and shows the pages'
// fields afresh, with the frame kept open.
#pragma once

#include "winapi/Dialogs.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace vcl {

class FieldsDialog : public QDialog {
public:
    FieldsDialog(const winapi::DialogRequest& request, QWidget* parent);

    // The fields as the user has them now.
    std::vector<winapi::DialogField> Fields() const;
    QDialogButtonBox& Buttons() const { return *buttons_; }

private:
    struct Editor {
        QSpinBox* number = nullptr;
        QSlider* slider = nullptr;
        QComboBox* choice = nullptr;
        QCheckBox* automatic = nullptr;
    };

    // Makes the editors for the fields, in place of any there were.
    void Populate(const std::vector<winapi::DialogField>& fields);
    QWidget* EditorFor(const winapi::DialogField& field, Editor& editor);
    void ApplyNow();
    void UpdateApply();

    const winapi::DialogRequest& request_;
    std::vector<winapi::DialogField> shown_;
    std::vector<Editor> editors_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// The window title of a request: a property frame is "<caption> Properties".
std::string DialogTitle(const winapi::DialogRequest& request);

} // namespace vcl
