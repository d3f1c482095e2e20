/*
 * Builds a dialog window from a list of fields, reads the edited values back and drives the Apply
 * button. The constructor sets up the buttons and then Populate, which makes a set of editors
 * through EditorFor, one entry in editors_ per field at the same index. Every edit ends in
 * UpdateApply, which compares Fields() with shown_, the values last presented. ApplyNow hands the
 * edited fields to the request's callback, takes its answer as the new shown_ and rebuilds the
 * editors from it.
 */
#include "vcl/FieldsDialog.h"

#include "vcl/QtBridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vcl {

std::string DialogTitle(const winapi::DialogRequest& request)
{
    if (request.kind != winapi::DialogKind::PropertyFrame)
        return request.caption;
    return request.caption.empty() ? "Properties" : request.caption + " Properties";
}

// The request is kept by reference, since its pages and apply callback are used later, so it must
// outlive the dialog. The buttons have to exist before Populate runs, because the editors are
// inserted above them.
FieldsDialog::FieldsDialog(const winapi::DialogRequest& request, QWidget* parent)
    : QDialog(parent), request_(request), shown_(request.fields)
{
    setWindowTitle(ToQString(DialogTitle(request)));
    layout_ = new QVBoxLayout(this);
    if (!request.text.empty())
        layout_->addWidget(new QLabel(ToQString(request.text)));
    QDialogButtonBox::StandardButtons kinds = QDialogButtonBox::Ok | QDialogButtonBox::Cancel;
    if (request.apply)
        kinds |= QDialogButtonBox::Apply;
    buttons_ = new QDialogButtonBox(kinds);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (QPushButton* apply = buttons_->button(QDialogButtonBox::Apply))
        connect(apply, &QPushButton::clicked, this, [this] { ApplyNow(); });
    layout_->addWidget(buttons_);
    Populate(shown_);
}

void FieldsDialog::Populate(const std::vector<winapi::DialogField>& fields)
{
    // The open tab is noted before the old content is deleted, so that pressing Apply does not
    // throw the user back to the first page. Deleting content_ takes its editors along, so
    // editors_ is reset at once to hold no dangling pointers.
    auto* tabs = dynamic_cast<QTabWidget*>(content_);
    const int currentTab = tabs ? tabs->currentIndex() : 0;
    delete content_;
    editors_.assign(fields.size(), Editor{});

    std::vector<QFormLayout*> forms;
    if (request_.pages.empty()) {
        content_ = new QWidget;
        forms.push_back(new QFormLayout(content_));
    } else {
        tabs = new QTabWidget;
        for (const std::string& page : request_.pages) {
            auto* tab = new QWidget;
            forms.push_back(new QFormLayout(tab));
            tabs->addTab(tab, ToQString(page));
        }
        tabs->setCurrentIndex(currentTab);
        content_ = tabs;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Keeps the page number within the forms there are: with three pages, -1 goes to page 0
        // and 7 to page 2. Without pages there is a single form and every field goes there.
        const std::size_t page = std::min(static_cast<std::size_t>(std::max(fields[i].page, 0)), forms.size() - 1);
        forms[page]->addRow(ToQString(fields[i].name), EditorFor(fields[i], editors_[i]));
    }
    for (std::size_t page = 0; page < forms.size(); ++page)
        if (forms[page]->rowCount() == 0)
            forms[page]->addRow(new QLabel(tr("This device offers no settings here.")));
    layout_->insertWidget(layout_->indexOf(buttons_), content_);
    UpdateApply();
}

QWidget* FieldsDialog::EditorFor(const winapi::DialogField& field, Editor& editor)
{
    const QString name = ToQString(field.name);
    if (!field.choices.empty()) {
        editor.choice = new QComboBox;
        editor.choice->setObjectName(name);
        for (const std::string& choice : field.choices)
            editor.choice->addItem(ToQString(choice));
        // Set before the signal is connected, so filling in the list does not count as an edit.
        editor.choice->setCurrentIndex(field.value);
        connect(editor.choice, &QComboBox::currentIndexChanged, this, [this] { UpdateApply(); });
        return editor.choice;
    }
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    editor.slider = new QSlider(Qt::Horizontal);
    editor.slider->setObjectName(name + QStringLiteral(" slider"));
    // The range must come before the value: both widgets start with 0 to 99 and would cut a value
    // of 200 down to 99.
    editor.slider->setRange(field.minimum, field.maximum);
    editor.slider->setValue(field.value);
    editor.slider->setMinimumWidth(160);
    editor.number = new QSpinBox;
    editor.number->setObjectName(name);
    editor.number->setRange(field.minimum, field.maximum);
    editor.number->setValue(field.value);
    // The slider and the spin box set each other. This does not loop, because Qt emits
    // valueChanged only on a real change. Slider moves reach UpdateApply by way of the spin box.
    connect(editor.slider, &QSlider::valueChanged, editor.number, &QSpinBox::setValue);
    connect(editor.number, &QSpinBox::valueChanged, editor.slider, &QSlider::setValue);
    connect(editor.number, &QSpinBox::valueChanged, this, [this] { UpdateApply(); });
    line->addWidget(editor.slider, 1);
    line->addWidget(editor.number);
    // A negative automatic means the field has no such mode and gets no check box; 1 is on and 0
    // is off.
    if (field.automatic >= 0) {
        editor.automatic = new QCheckBox(tr("Auto"));
        editor.automatic->setObjectName(name + QStringLiteral(" Auto"));
        editor.automatic->setChecked(field.automatic == 1);
        QSlider* slider = editor.slider;
        QSpinBox* number = editor.number;
        auto grey = [slider, number](bool automatic) {
            slider->setEnabled(!automatic);
            number->setEnabled(!automatic);
        };
        // Called by hand because toggled is not connected yet when the box gets its first state.
        grey(field.automatic == 1);
        connect(editor.automatic, &QCheckBox::toggled, this, [this, grey](bool automatic) {
            grey(automatic);
            UpdateApply();
        });
        line->addWidget(editor.automatic);
    }
    return row;
}

// Starts from a copy of shown_, so whatever has no editor, such as names and ranges, comes back
// unchanged.
std::vector<winapi::DialogField> FieldsDialog::Fields() const
{
    std::vector<winapi::DialogField> fields = shown_;
    for (std::size_t i = 0; i < fields.size() && i < editors_.size(); ++i) {
        const Editor& editor = editors_[i];
        if (editor.choice)
            fields[i].value = editor.choice->currentIndex();
        if (editor.number)
            fields[i].value = editor.number->value();
        if (editor.automatic)
            fields[i].automatic = editor.automatic->isChecked() ? 1 : 0;
    }
    return fields;
}

void FieldsDialog::ApplyNow()
{
    if (!request_.apply)
        return;
    // The callback may return other values than it was given, and those are what the user sees
    // next. The Apply button sits outside content_, so the rebuild does not delete the button
    // whose click is being handled.
    shown_ = request_.apply(Fields());
    Populate(shown_);
}

void FieldsDialog::UpdateApply()
{
    QPushButton* apply = buttons_ ? buttons_->button(QDialogButtonBox::Apply) : nullptr;
    if (!apply)
        return;
    const std::vector<winapi::DialogField> now = Fields();
    bool edited = false;
    for (std::size_t i = 0; i < now.size(); ++i)
        edited = edited || winapi::FieldEdited(shown_[i], now[i]);
    apply->setEnabled(edited);
}

} // namespace vcl
