/*
 * Tests TProcessHandle against a child started with TChildProcess. A handle opened on the child's
 * pid sees it running, kills it and sees it end, while the child reports a signal. Pid 0 is
 * refused, and a handle with nothing open cannot kill but has nothing to wait for.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessHandle.h"

namespace {

using namespace std::chrono_literals;

TEST(TProcessHandle, KillsTheOpenedProcessAndSeesItEnd) {
    Platform::TChildProcess child;
    ASSERT_TRUE(child.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {}));
    Platform::TProcessHandle handle;
    ASSERT_TRUE(handle.Open(child.Pid()));
    EXPECT_FALSE(handle.WaitForExit(50ms)) << "the process still runs";
    ASSERT_TRUE(handle.Kill());
    EXPECT_TRUE(handle.WaitForExit(5s));
    EXPECT_TRUE(child.WaitForExit(5s));
    EXPECT_EQ(child.ExitStatus().Kind, Platform::TExitKind::ekSignaled);
    // Ended already: killing again is no failure.
    EXPECT_TRUE(handle.Kill());
}

TEST(TProcessHandle, RefusesWhatIsNoProcess) {
    Platform::TProcessHandle handle;
    EXPECT_FALSE(handle.Open(0));
    EXPECT_FALSE(handle.Kill());
    EXPECT_TRUE(handle.WaitForExit(0ms)) << "nothing open: nothing to wait for";
}

}  // namespace
