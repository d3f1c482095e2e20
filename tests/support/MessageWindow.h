// A window of the test's own that records every message sent to it, and dispatches the
// posted messages as the window library's loop does until enough have come: for tests of
// what a graph, a callback or a control posts.
#pragma once

#include "support/Patience.h"
#include "winapi/Window.h"

#include <chrono>
#include <vector>

namespace testsupport {

class MessageWindow : public winapi::WindowClient {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    MessageWindow() : hwnd(winapi::CreateWindowHandle(*this)) {}
    ~MessageWindow() override { winapi::DestroyWindowHandle(hwnd); }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({message, wParam, lParam});
        return 0;
    }

    // Dispatches posted messages until `count` have come to this window; false if the
    // guard passed first.
    bool PumpUntil(std::size_t count, std::chrono::milliseconds guard = kHangGuard)
    {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
            winapi::WaitForPostedMessage(std::chrono::milliseconds(20));
            winapi::DispatchPostedMessages();
        }
        return received.size() >= count;
    }

    std::size_t Received() const { return received.size(); }
    // The message numbers, in the order they came.
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> numbers;
        for (const Message& m : received)
            numbers.push_back(m.message);
        return numbers;
    }

    HWND hwnd;
    std::vector<Message> received;
};

} // namespace testsupport
