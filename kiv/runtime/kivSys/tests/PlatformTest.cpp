#include "kivSys/Types.h"

#include <gtest/gtest.h>

TEST(Platform, PointersAreFourBytes)
{
    EXPECT_EQ(4u, sizeof(void*));
    EXPECT_EQ(8u, sizeof(kiv::uint64));
}
