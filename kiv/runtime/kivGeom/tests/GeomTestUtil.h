#pragma once
// Small helpers shared by the geometry tests.

#include "kivMath/Vector3.h"

#include <gtest/gtest.h>

// x, y and z of `actual` within `tolerance` of `expected`.
inline void ExpectVecNear(const kiv::Vector3& expected, const kiv::Vector3& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
