/*
 * Installs the scripted dialogs for one test and reports their records as failures afterwards.
 */
#include "support/DialogGuard.h"

namespace testsupport {

void DialogGuard::SetUp() { installed_ = std::make_unique<winapi::ScopedDialogService>(dialogs); }

void DialogGuard::TearDown()
{
    installed_.reset();
    // ADD_FAILURE does not stop the test, so each record gets its own report.
    for (const winapi::DialogRequest& r : dialogs.Unexpected())
        ADD_FAILURE() << "unexpected dialog \"" << r.caption << "\": " << r.text;
    for (const std::string& mistake : dialogs.Mistakes())
        ADD_FAILURE() << "scripted press not made: " << mistake;
}

} // namespace testsupport
