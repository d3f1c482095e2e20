/*
 * Keeps the script as a queue of functions, one for each expected dialog, and Show takes the front
 * one to answer a request. A fixed answer ignores the request, while scripted presses work on a
 * copy of its fields through Press and Edit. The mutex guards the queue and the three records, and
 * is held only while these are touched, never while an answer is being worked out.
 */
#include "support/ScriptedDialogs.h"

#include <algorithm>

namespace testsupport {

FieldEdit SetValue(std::string field, int value) { return {std::move(field), value, std::nullopt, std::nullopt}; }

FieldEdit Choose(std::string field, std::string choice)
{
    return {std::move(field), std::nullopt, std::move(choice), std::nullopt};
}

FieldEdit SetAutomatic(std::string field, bool automatic)
{
    return {std::move(field), std::nullopt, std::nullopt, automatic};
}

void ScriptedDialogs::Expect(winapi::DialogAnswer answer)
{
    std::lock_guard lock(mutex_);
    script_.push_back([answer = std::move(answer)](const winapi::DialogRequest&) { return answer; });
}

void ScriptedDialogs::ExpectResult(int result)
{
    winapi::DialogAnswer answer;
    answer.result = result;
    Expect(std::move(answer));
}

void ScriptedDialogs::ExpectPresses(std::vector<DialogPress> presses)
{
    std::lock_guard lock(mutex_);
    // The responder keeps a pointer to this object, so it must not outlive it; it runs later from
    // Show, after this lock is gone.
    script_.push_back([this, presses = std::move(presses)](const winapi::DialogRequest& request) {
        return Press(request, presses);
    });
}

winapi::DialogAnswer ScriptedDialogs::Show(const winapi::DialogRequest& request)
{
    // Moved out of the queue under the lock but called after it is released: Press may reach
    // Mistake, which takes the same non-recursive mutex.
    Responder respond;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (script_.empty()) {
            unexpected_.push_back(request);
            return {};
        }
        respond = std::move(script_.front());
        script_.pop_front();
    }
    // Apply runs the caller's code, which may show dialogs of its own.
    return respond(request);
}

winapi::DialogAnswer ScriptedDialogs::Press(const winapi::DialogRequest& request, const std::vector<DialogPress>& presses)
{
    // Edits build up in this copy across presses; the request itself stays unchanged.
    std::vector<winapi::DialogField> fields = request.fields;
    for (const DialogPress& press : presses) {
        for (const FieldEdit& edit : press.edits)
            Edit(request, fields, edit);
        switch (press.button) {
        case DialogButton::Ok: return {IDOK, {}, fields};
        case DialogButton::Cancel: return {IDCANCEL, {}, fields};
        case DialogButton::Apply:
            if (request.apply)
                fields = request.apply(fields);
            else
                Mistake("\"" + request.caption + "\" has no Apply button");
            break;
        }
    }
    // Reached when the presses run out without Ok or Cancel, for example after a lone Apply or an
    // empty list.
    Mistake("the script left \"" + request.caption + "\" open");
    return {IDCANCEL, {}, fields};
}

void ScriptedDialogs::Edit(const winapi::DialogRequest& request, std::vector<winapi::DialogField>& fields, const FieldEdit& edit)
{
    std::string page, name = edit.field;
    // Splits at the first slash: "A/B" looks for field B on page A, while plain "B" takes the
    // first field B on whichever page.
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
        page = name.substr(0, slash);
        name.erase(0, slash + 1);
    }
    auto onPage = [&](const winapi::DialogField& field) {
        // A negative page turns into a huge index here, so it fails the bounds check and matches
        // no named page.
        const auto index = static_cast<std::size_t>(field.page);
        return page.empty() || (index < request.pages.size() && request.pages[index] == page);
    };
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const winapi::DialogField& f) { return f.name == name && onPage(f); });
    // A mistake ends this edit only; the press goes on with its other edits and its button.
    if (field == fields.end())
        return Mistake("no field \"" + edit.field + "\" in \"" + request.caption + "\"");
    if (edit.value)
        field->value = *edit.value;
    if (edit.choice) {
        const auto choice = std::find(field->choices.begin(), field->choices.end(), *edit.choice);
        if (choice == field->choices.end())
            return Mistake("field \"" + edit.field + "\" offers no \"" + *edit.choice + "\"");
        // A choice is stored as its position in the list: the third text gives 2.
        field->value = static_cast<int>(choice - field->choices.begin());
    }
    if (edit.automatic) {
        // A negative value marks a field without an automatic mode; otherwise it holds 0 or 1.
        if (field->automatic < 0)
            return Mistake("field \"" + edit.field + "\" has no automatic mode");
        field->automatic = *edit.automatic ? 1 : 0;
    }
}

void ScriptedDialogs::Mistake(std::string what)
{
    // Takes the lock itself, so callers must not already hold it.
    std::lock_guard lock(mutex_);
    mistakes_.push_back(std::move(what));
}

std::vector<winapi::DialogRequest> ScriptedDialogs::Requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while further dialogs are
    // recorded.
    return requests_;
}

std::vector<winapi::DialogRequest> ScriptedDialogs::Unexpected() const
{
    std::lock_guard lock(mutex_);
    return unexpected_;
}

std::vector<std::string> ScriptedDialogs::Mistakes() const
{
    std::lock_guard lock(mutex_);
    return mistakes_;
}

std::size_t ScriptedDialogs::PendingAnswers() const
{
    std::lock_guard lock(mutex_);
    return script_.size();
}

void ScriptedDialogs::Clear()
{
    std::lock_guard lock(mutex_);
    script_.clear();
    requests_.clear();
    unexpected_.clear();
    mistakes_.clear();
}

} // namespace testsupport
