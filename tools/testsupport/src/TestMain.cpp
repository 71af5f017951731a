#include "testsupport/AssertRecorder.h"

#include "platform/Debugger.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace
{
// Tests read the debugger output without a debugger attached: send it to
// standard error, where a test can capture it.
void DebugOutputToStderr(const char* text)
{
    std::fputs(text, stderr);
}
} // namespace

// Every module's test executable starts here, so process-wide test set-up
// (recording assertion handlers, quiet trace back-ends) has one home.
int main(int argc, char** argv)
{
    platform::SetDebugOutputSink(&DebugOutputToStderr);
    ::testing::InitGoogleTest(&argc, argv);
    kiv::test::InstallTestDefaults();
    int result = RUN_ALL_TESTS();
    // Whatever asserts during static destruction belongs to no test: report it
    // on the debugger output instead.
    g_pGameShell = nullptr;
    return result;
}
