// A dialog service for tests: records every request and answers from a script, so no
// test ever waits on a modal window. A request that finds no scripted answer is
// recorded as unexpected and cancelled.
#pragma once

#include "winapi/Dialogs.h"

#include <deque>
#include <mutex>
#include <vector>

namespace winapi {

class ScriptedDialogs : public DialogService {
public:
    // Queues the answer for the next request.
    void Expect(DialogAnswer answer);
    void ExpectResult(int result);

    DialogAnswer Show(const DialogRequest& request) override;

    std::vector<DialogRequest> Requests() const;
    std::vector<DialogRequest> Unexpected() const;
    std::size_t PendingAnswers() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<DialogAnswer> script_;
    std::vector<DialogRequest> requests_;
    std::vector<DialogRequest> unexpected_;
};

} // namespace winapi
