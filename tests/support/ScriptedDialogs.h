// A dialog service for tests: records every request and answers from a script, so no
// test ever waits on a modal window. A request that finds no scripted answer is
// recorded as unexpected and cancelled.
#pragma once

#include "winapi/Dialogs.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

// A change the scripted user makes to one field before pressing a button. The field is
// named "Name", or "Page/Name" in a property frame whose pages share a name.
struct FieldEdit {
    std::string field;
    std::optional<int> value;
    std::optional<std::string> choice; // a choice field, by the text of the choice
    std::optional<bool> automatic;
};
FieldEdit SetValue(std::string field, int value);
FieldEdit Choose(std::string field, std::string choice);
FieldEdit SetAutomatic(std::string field, bool automatic);

enum class DialogButton { Ok, Cancel, Apply };

struct DialogPress {
    DialogButton button;
    std::vector<FieldEdit> edits; // made before the button is pressed
};

class ScriptedDialogs : public winapi::DialogService {
public:
    // Queues the answer for the next request.
    void Expect(winapi::DialogAnswer answer);
    void ExpectResult(int result);
    // Answers the next request by working its own fields: each press makes its edits,
    // then presses its button. Apply runs the request's apply and goes on with the fields
    // it gives back; Ok or Cancel closes the dialog with the fields as they stand.
    void ExpectPresses(std::vector<DialogPress> presses);

    winapi::DialogAnswer Show(const winapi::DialogRequest& request) override;

    std::vector<winapi::DialogRequest> Requests() const;
    std::vector<winapi::DialogRequest> Unexpected() const;
    // Presses that could not be made: a field or choice the dialog does not show, Apply
    // where it has none, a script that leaves the dialog open.
    std::vector<std::string> Mistakes() const;
    std::size_t PendingAnswers() const;
    void Clear();

private:
    using Responder = std::function<winapi::DialogAnswer(const winapi::DialogRequest&)>;

    winapi::DialogAnswer Press(const winapi::DialogRequest& request, const std::vector<DialogPress>& presses);
    void Edit(const winapi::DialogRequest& request, std::vector<winapi::DialogField>& fields, const FieldEdit& edit);
    void Mistake(std::string what);

    mutable std::mutex mutex_;
    std::deque<Responder> script_;
    std::vector<winapi::DialogRequest> requests_;
    std::vector<winapi::DialogRequest> unexpected_;
    std::vector<std::string> mistakes_;
};

} // namespace testsupport
