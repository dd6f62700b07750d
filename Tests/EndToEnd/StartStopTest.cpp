#include "ProgramRunner.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The program runs frames headless and a termination signal ends it through the normal teardown.
TEST(EndToEnd, StartsRunsAndStopsCleanlyOnSignal)
{
    for (int Sig : {SIGTERM, SIGINT}) {
        QivTest::FProgram Program({});
        ASSERT_TRUE(Program.Started());
        ASSERT_TRUE(Program.WaitForOutput("Command line:", 20s)) << Program.Output();
        std::this_thread::sleep_for(300ms);
        Program.Signal(Sig);
        ASSERT_TRUE(Program.WaitForExit(20s)) << Program.Output();
        EXPECT_EQ(Program.ExitCode, 0) << Program.Output();
        EXPECT_NE(Program.Output().find("Exiting after"), std::string::npos) << Program.Output();
    }
}

} // namespace
