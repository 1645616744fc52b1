// The decrypted records that sections keep in memory are wiped at the lock and at the idle
// time-out.
#include "shell/guards/IdleMonitor.h"
#include "shell/services/ShellState.h"
#include "shell/window/MainWindowFixture.h"
#include "storage/SectionHooks.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Counts the wipes for as long as it lives. Its handler captures this, so the destructor passes
// nullptr under the same name before count goes away.
class CountedWipe {
public:
    CountedWipe()
    {
        RegisterSectionCacheWipe("test", [this] { ++count; });
    }
    ~CountedWipe() { RegisterSectionCacheWipe("test", nullptr); }
    int count = 0;
};

class LockWipe : public kvtest::MainWindowFixture {};

} // namespace

TEST_F(LockWipe, HidingPrivateRecordsWipesTheCaches)
{
    CountedWipe wipe;
    Load();
    // Start with private records shown, so that the click is the switch to hidden; that is the
    // direction that must wipe.
    Session().ShowPrivate = true;
    window->mnuViewShowPrivate_Click();
    EXPECT_FALSE(Session().ShowPrivate);
    EXPECT_EQ(wipe.count, 1);
}

TEST(IdleWipe, EveryIdleActionWipesTheCaches)
{
    kvtest::ShellTestHooks hooks;
    for (const int action : {0, 1, 2}) {
        // The shell state is global, so each pass resets it; otherwise what one idle action set
        // would carry over into the next.
        ShellState() = ShellStateValues();
        CountedWipe wipe;
        IdleTimeoutHandlers handlers;
        handlers.IdleMinutes = [] { return 1; };
        handlers.IdleAction = [action] { return action; };
        qint64 now = 0;
        IdleMonitor monitor(handlers, [&now] { return now; });
        monitor.StartActivityHooks();
        // The monitor reads this variable as its clock. The limit is one minute, so jumping from 0
        // to 60 * 1000 ms makes the tick below find it reached, without any real waiting.
        now = 60 * 1000;
        monitor.timerTimeout_Timer();
        EXPECT_EQ(wipe.count, 1) << action;
        monitor.StopActivityHooks();
    }
    ShellState() = ShellStateValues();
}
