/*
 * Puts the shared global state back to its defaults, either on request or, through a listener
 * added to GoogleTest, around each test.
 */
#include "tests/support/state_reset.h"

#include <gtest/gtest.h>

#include "common/hooks.h"
#include "common/lang.h"
#include "common/messages.h"
#include "common/run_mode.h"
#include "common/settings_vars.h"
#include "platform/tone_sink.h"

void resetCommonState()
{
    resetHooks();
    resetMessagesState();
    resetLangState();
    resetRunMode();
    resetSettingsVars();
    setToneSink(nullptr);
}

namespace {
// GoogleTest reports the start before it builds the fixture and the end after it destroys it, so
// fixture code runs between the two resets.
class ResetListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resetCommonState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetCommonState(); }
};
} // namespace

void installStateResetListener()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener);
}
