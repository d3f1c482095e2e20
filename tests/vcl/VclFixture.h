// A fresh application object per test, with the scripted dialog service installed.
#pragma once

#include "support/DialogGuard.h"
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

    // Runs the event loop until the condition holds or the time is up; returns the condition.
    static bool RunUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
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

    // Runs the event loop for a while.
    static void RunFor(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::unique_ptr<TApplication> app;
};
