// A fresh application object per test, with the scripted dialog service installed.
#pragma once

#include "support/DialogGuard.h"
#include "support/Patience.h"
#include "vcl/Forms.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

class VclFixture : public testsupport::DialogGuard {
protected:
    void SetUp() override
    {
        DialogGuard::SetUp();
        app = std::make_unique<TApplication>();
    }
    void TearDown() override
    {
        app.reset();
        DialogGuard::TearDown();
    }

    // Runs the event loop until the condition holds or the guard passes; returns the condition.
    static bool RunUntil(const std::function<bool()>& condition,
                         int timeoutMs = static_cast<int>(testsupport::kHangGuard.count()))
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < timeoutMs) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return condition();
    }

    // For what must not happen: runs the event loop for the window and says whether the
    // condition held at every look. A slow machine makes the look less thorough, never
    // makes it fail.
    static bool HoldsWhileRunning(const std::function<bool()>& condition, int windowMs)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            if (!condition())
                return false;
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        } while (clock.elapsed() < windowMs);
        return condition();
    }

    // Runs the event loop for a while.
    static void RunFor(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::unique_ptr<TApplication> app;
};
