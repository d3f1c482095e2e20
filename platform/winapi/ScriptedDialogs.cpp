/*
 * Plays back queued answers first in, first out, while logging the requests it is shown. One mutex
 * guards the script and both logs, so one thread may queue or inspect while another shows dialogs;
 * the inspecting methods return copies or counts taken under the lock.
 */
#include "winapi/ScriptedDialogs.h"

namespace winapi {

void ScriptedDialogs::Expect(DialogAnswer answer)
{
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
}

void ScriptedDialogs::ExpectResult(int result)
{
    DialogAnswer answer;
    answer.result = result;
    // Expect takes the lock itself; holding it here as well would deadlock, as std::mutex is not
    // recursive.
    Expect(std::move(answer));
}

DialogAnswer ScriptedDialogs::Show(const DialogRequest& request)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (script_.empty()) {
        unexpected_.push_back(request);
        return {};
    }
    DialogAnswer answer = std::move(script_.front());
    script_.pop_front();
    return answer;
}

std::vector<DialogRequest> ScriptedDialogs::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<DialogRequest> ScriptedDialogs::Unexpected() const
{
    std::lock_guard lock(mutex_);
    return unexpected_;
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
}

} // namespace winapi
