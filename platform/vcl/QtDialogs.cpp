/*
 * Answers the program's Windows-style dialog requests with modal Qt dialogs. Show first checks
 * that there is a screen, then picks a dialog by the request's kind. Each dialog translates
 * Windows ids, style bits and filters into Qt's terms, blocks until the user is done, and
 * translates the outcome back into an answer with a Windows result id. No state is kept between
 * requests.
 */
#include "vcl/QtDialogs.h"

#include "vcl/Controls.h"
#include "vcl/FieldsDialog.h"
#include "vcl/QtBridge.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace vcl {
namespace {

QWidget* OwnerWidget(HWND owner)
{
    // A null owner, or a control without a widget, gives a dialog without a parent. Otherwise the
    // parent is the top-level window around the control, not the control itself.
    TWinControl* control = owner ? FindControl(owner) : nullptr;
    return control && control->Widget() ? control->Widget()->window() : nullptr;
}

QMessageBox::StandardButton QtButton(int id)
{
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

std::vector<int> ButtonsOfStyle(UINT style)
{
    // The mask leaves only the button bits, so icon flags in the same value do not disturb the
    // choice. Other types get a single OK button.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

QMessageBox::Icon QtIcon(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

bool Headless()
{
    QString platform = QGuiApplication::platformName();
    // Without an application object no widget can be created, so that case counts as headless too.
    return !qApp || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

std::string QtNameFilter(const std::string& filter)
{
    QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in pairs of description and patterns: "Images|*.bmp;*.png" becomes "Images (*.bmp
    // *.png)". A last part without a partner is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts[i];
        // Qt reads the patterns from the parentheses, so a description such as "Text (*.txt)" is
        // cut to "Text" before they are added again.
        if (description.contains(QLatin1Char('(')))
            description = description.left(description.indexOf(QLatin1Char('('))).trimmed();
        filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return FromQString(filters.join(QStringLiteral(";;")));
}

winapi::DialogAnswer QtDialogs::Show(const winapi::DialogRequest& request)
{
    if (Headless()) {
        std::fprintf(stderr, "dialog not shown without a screen: %s: %s\n", request.caption.c_str(), request.text.c_str());
        return {};
    }
    switch (request.kind) {
    case winapi::DialogKind::MessageBox: return ShowMessageBox(request);
    case winapi::DialogKind::SaveFile: return ShowSaveFile(request);
    default: return ShowFields(request);
    }
}

winapi::DialogAnswer QtDialogs::ShowMessageBox(const winapi::DialogRequest& request)
{
    QMessageBox box(QtIcon(request.style), ToQString(request.caption), ToQString(request.text), QMessageBox::NoButton,
                    OwnerWidget(request.owner));
    // Buttons named in the request take the place of those in the style. Qt arranges them by its
    // own platform layout, not in the order of ids.
    std::vector<int> ids = request.buttons.empty() ? ButtonsOfStyle(request.style) : request.buttons;
    for (int id : ids)
        box.addButton(QtButton(id));
    box.exec();
    winapi::DialogAnswer answer;
    QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    // IDCANCEL stands unless the pressed button matches one of the ids offered, as when Yes is
    // found again as IDYES.
    answer.result = IDCANCEL;
    for (int id : ids)
        if (QtButton(id) == pressed)
            answer.result = id;
    // A box closed without a button has only one possible answer if it offered only one, so a
    // plain OK box reports IDOK.
    if (!box.clickedButton() && ids.size() == 1)
        answer.result = ids.front();
    return answer;
}

winapi::DialogAnswer QtDialogs::ShowSaveFile(const winapi::DialogRequest& request)
{
    QString name = QFileDialog::getSaveFileName(OwnerWidget(request.owner), ToQString(request.caption),
                                                ToQString(request.fileName), ToQString(QtNameFilter(request.filter)));
    winapi::DialogAnswer answer;
    // Qt returns an empty name when the user cancels; the answer then keeps its default values.
    if (!name.isEmpty()) {
        answer.result = IDOK;
        answer.fileName = FromQString(name);
    }
    return answer;
}

winapi::DialogAnswer QtDialogs::ShowFields(const winapi::DialogRequest& request)
{
    FieldsDialog dialog(request, OwnerWidget(request.owner));
    winapi::DialogAnswer answer;
    answer.result = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    // The fields are handed back after a cancel as well, so the caller must look at result before
    // using them.
    answer.fields = dialog.Fields();
    return answer;
}

} // namespace vcl
