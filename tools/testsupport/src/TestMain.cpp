#include <gtest/gtest.h>

// Every module's test executable starts here, so process-wide test set-up
// (recording assertion handlers, quiet trace back-ends) has one home.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
