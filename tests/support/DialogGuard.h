// A test fixture with the scripted dialog service installed: every dialog is recorded,
// none ever blocks, and a dialog the test did not script (or a scripted press that
// could not be made) fails the test.
#pragma once

#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class DialogGuard : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    testsupport::ScriptedDialogs dialogs;

private:
    std::unique_ptr<winapi::ScopedDialogService> installed_;
};

} // namespace testsupport
