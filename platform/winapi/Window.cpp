/*
 * Maps window handles to the clients that receive their messages and carries posted messages from
 * any thread to the window thread. Post queues a message under the table's mutex, then signals
 * Wait and calls the wake-up hook; Dispatch later takes the whole queue and hands each message to
 * its client with the mutex released. SendMessage skips the queue and calls the client directly.
 * The table holds plain pointers, so a client must be unregistered before it is destroyed.
 */
#include "winapi/Window.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace winapi {
namespace {

struct PostedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The window records and the posted-message queue of the process.
class WindowTable {
public:
    HWND Create(WindowClient& client)
    {
        std::lock_guard lock(mutex_);
        // Incremented before use, so the first handle is 1 and null stays free to mean no window.
        // The handle is a number in pointer form and is not dereferenced here.
        HWND hwnd = reinterpret_cast<HWND>(++lastId_);
        clients_.emplace(hwnd, &client);
        return hwnd;
    }

    void Destroy(HWND hwnd)
    {
        std::lock_guard lock(mutex_);
        clients_.erase(hwnd);
        // Otherwise GetForegroundWindow would keep returning a handle that IsWindow already
        // rejects.
        if (foreground_ == hwnd)
            foreground_ = nullptr;
    }

    WindowClient* Find(HWND hwnd)
    {
        std::lock_guard lock(mutex_);
        auto it = clients_.find(hwnd);
        return it == clients_.end() ? nullptr : it->second;
    }

    bool Post(const PostedMessage& m)
    {
        // Keeps the hook alive after the lock is released, even if SetWakeup replaces it
        // meanwhile. Calling it under the lock would deadlock as soon as the hook used the table.
        std::shared_ptr<const std::function<void()>> wakeup;
        {
            std::lock_guard lock(mutex_);
            if (!clients_.contains(m.hwnd))
                return false;
            queue_.push_back(m);
            wakeup = wakeup_;
        }
        queued_.notify_all();
        if (wakeup)
            (*wakeup)();
        return true;
    }

    int Dispatch()
    {
        // The queue's messages move to a list of their own (a handler may post more, or
        // dispatch again from a modal loop); emptied lists are kept for the next batches,
        // so that a steady stream of messages allocates nothing.
        std::vector<PostedMessage> batch;
        {
            std::lock_guard lock(mutex_);
            if (!spares_.empty()) {
                batch = std::move(spares_.back());
                spares_.pop_back();
            }
            // The swap leaves queue_ with the spare's empty buffer; messages the handlers post
            // during this batch land there and wait for the next dispatch.
            batch.swap(queue_);
        }
        int delivered = 0;
        for (const PostedMessage& m : batch) {
            // Looked up again per message: a handler may destroy a later target.
            if (WindowClient* client = Find(m.hwnd)) {
                client->HandleMessage(m.message, m.wParam, m.lParam);
                ++delivered;
            }
        }
        // Clearing keeps the capacity. A nested dispatch cannot get the list its outer one is
        // using, so the pool grows to the deepest nesting reached.
        batch.clear();
        std::lock_guard lock(mutex_);
        spares_.push_back(std::move(batch));
        return delivered;
    }

    bool Wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        // Returns true at once if a message is already queued, and goes back to waiting after a
        // spurious wake-up. The message itself stays queued for Dispatch.
        return queued_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
    }

    void SetWakeup(std::function<void()> wakeup)
    {
        // An empty function becomes a null pointer, which is what Post tests before calling.
        auto shared = wakeup ? std::make_shared<const std::function<void()>>(std::move(wakeup)) : nullptr;
        std::lock_guard lock(mutex_);
        wakeup_ = std::move(shared);
    }

    void SetForeground(HWND hwnd)
    {
        std::lock_guard lock(mutex_);
        foreground_ = hwnd;
    }

    HWND Foreground()
    {
        std::lock_guard lock(mutex_);
        return foreground_;
    }

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::uintptr_t lastId_ = 0;
    std::unordered_map<HWND, WindowClient*> clients_;
    std::vector<PostedMessage> queue_;
    std::vector<std::vector<PostedMessage>> spares_;
    // Shared so that a posting thread calls it outside the lock without copying it.
    std::shared_ptr<const std::function<void()>> wakeup_;
    HWND foreground_ = nullptr;
};

WindowTable& Table()
{
    static WindowTable table;
    return table;
}

} // namespace

HWND CreateWindowHandle(WindowClient& client) { return Table().Create(client); }
void DestroyWindowHandle(HWND hwnd) { Table().Destroy(hwnd); }
WindowClient* WindowClientOf(HWND hwnd) { return Table().Find(hwnd); }
int DispatchPostedMessages() { return Table().Dispatch(); }
bool WaitForPostedMessage(std::chrono::milliseconds timeout) { return Table().Wait(timeout); }
void SetPostedMessageWakeup(std::function<void()> wakeup) { Table().SetWakeup(std::move(wakeup)); }
void SetForegroundWindowHandle(HWND hwnd) { Table().SetForeground(hwnd); }

} // namespace winapi

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return winapi::Table().Post({hwnd, message, wParam, lParam}) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    winapi::WindowClient* client = winapi::WindowClientOf(hwnd);
    return client ? client->HandleMessage(message, wParam, lParam) : 0;
}

BOOL IsWindow(HWND hwnd) { return winapi::WindowClientOf(hwnd) ? TRUE : FALSE; }

HWND GetForegroundWindow() { return winapi::Table().Foreground(); }
