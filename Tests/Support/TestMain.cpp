// Test main: gtest with the sandbox of Sandbox.h around the whole run.
#include "Sandbox.h"

#include <gtest/gtest.h>

int main(int Argc, char** Argv)
{
    testing::InitGoogleTest(&Argc, Argv);
    QivTest::InitSandbox(1, Argv);
    const int Result = RUN_ALL_TESTS();
    QivTest::FinishSandbox(Result != 0);
    return Result;
}
