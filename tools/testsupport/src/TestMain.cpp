#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

// Every module's test executable starts here, so process-wide test set-up
// (recording assertion handlers, quiet trace back-ends) has one home.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kiv::test::InstallTestDefaults();
    int result = RUN_ALL_TESTS();
    // Whatever asserts during static destruction belongs to no test: report it
    // on the debugger output instead.
    g_pGameShell = nullptr;
    return result;
}
