#include "kivInput/InputActionMapper.h"

#include "InputTestSupport.h"
#include "kivInput/InputSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiv
{
namespace
{
using test::ConfigBuilder;
using test::ScriptedDevice;

const float kHalfPi = 1.57079632679f;

TEST(StickResponse, ByteCurveSamplesLinearlyAndClamps)
{
    uint8 curve[64];
    for (int k = 0; k < 64; ++k)
        curve[k] = uint8(4 * k);
    struct Case
    {
        float x;
        float expected;
    } kCases[] = {
        {0.5f, 126.0f / 255.0f}, // p = 31.5 between 124 and 128
        {0.0f, 0.0f},
        {1.0f, 252.0f / 255.0f},
        {2.0f, 252.0f / 255.0f},  // above 1 reads the last byte
        {-1.0f, 0.0f},
    };
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(c.expected, SampleByteCurve(curve, 64, c.x)) << c.x;
}

TEST(StickResponse, NoCurveLeavesTheValue)
{
    test::FakeGameData data;
    EXPECT_FLOAT_EQ(-0.3f, InputActionMapper::ApplyResponseCurve(-1, -0.3f));
}

class StickFilterFixture : public ::testing::Test
{
protected:
    StickFilterFixture() : m_device(16, 4), m_system(&m_device)
    {
        m_system.SetConfig(m_builder.Finish(), 0);
    }
    Vector3 Filter(int filter, float angle)
    {
        return m_system.GetActionMapper()->FilterStickDirection(filter, angle, INPUTACTION_Move_Dir_Ground);
    }
    static void ExpectVector(const Vector3& expected, const Vector3& v)
    {
        EXPECT_NEAR(expected.x, v.x, 1e-5f);
        EXPECT_NEAR(expected.y, v.y, 1e-5f);
        EXPECT_NEAR(expected.z, v.z, 1e-5f);
    }

    ScriptedDevice m_device;
    InputSystem m_system;
    ConfigBuilder m_builder;
};

TEST_F(StickFilterFixture, IdentityOrNonFiniteOrientationGivesNoDirection)
{
    for (int filter = 0; filter <= 5; ++filter)
        ExpectVector(Vector3(), Filter(filter, 0.3f));
    m_system.orientation.RotateZ(0.5f);
    m_system.orientation.Element(1, 1) = std::numeric_limits<float>::quiet_NaN();
    ExpectVector(Vector3(), Filter(2, 0.3f));
}

TEST_F(StickFilterFixture, FiltersMapTheStickIntoTheirFrames)
{
    // The orientation turned a quarter turn about z: X = (0,1,0), Y = (-1,0,0).
    m_system.orientation.SetRows(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, 0, 1));
    struct Case
    {
        int filter;
        float angle;
        Vector3 expected;
    } kCases[] = {
        {0, 0.0f, Vector3(0, -1, 0)},         // unfiltered, whatever the matrix
        {0, kHalfPi, Vector3(1, 0, 0)},
        {4, 0.0f, Vector3(1, 0, 0)},          // -Y of the matrix
        {4, kHalfPi, Vector3(0, -1, 0)},      // -X of the matrix
        {2, 0.0f, Vector3(-1, 0, 0)},         // horizontal: -(D x X), D x X = (1,0,0)
        {3, 0.0f, Vector3(0, 0, 1)},          // vertical: up on the stick is up
        {9, 0.0f, Vector3(1, 0, 0)},          // unknown filters use the matrix itself
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.filter);
        ExpectVector(c.expected, Filter(c.filter, c.angle));
    }
}

TEST_F(StickFilterFixture, ContextualFilterMirrorsAgainstAnUpsideDownOrientation)
{
    // Camera looking along +y with right +x; its normal F x R = (0,0,-1).
    m_system.SetCameraFrame(Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    const float s = 0.70710678f;
    // Z leans forward and down: it points against the camera's up and has a
    // part (along +y) in the camera plane, across which the direction mirrors.
    m_system.orientation.SetRows(Vector3(1, 0, 0), Vector3(0, s, s), Vector3(0, s, -s), Vector3(0, 0, 0, 1));
    const Vector3 d = Filter(1, 0.0f);
    // Unmirrored, up on the stick would be -Y = (0,-s,-s), in plane (0,-1,0); mirrored, forward.
    ExpectVector(Vector3(0, 1, 0), d);
}

// Regression: an orientation simply upside down against the camera divided
// by zero in the mirror step and returned NaN.
TEST_F(StickFilterFixture, UpsideDownOrientationWithoutInPlaneTiltStaysFinite)
{
    m_system.SetCameraFrame(Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    m_system.orientation.SetRows(Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1), Vector3(0, 0, 0, 1));
    const Vector3 d = Filter(1, 0.0f);
    EXPECT_TRUE(d.IsFinite3());
    ExpectVector(Vector3(0, 1, 0), d); // -Y, kept unmirrored
}

// Regression: a stick direction along the camera's normal projected to a
// zero vector and the final normalisation divided by zero.
TEST_F(StickFilterFixture, DirectionAlongTheCameraNormalStaysFinite)
{
    m_system.SetCameraFrame(Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    // Both axes along z: the stick direction lies wholly along the normal.
    m_system.orientation.SetRows(Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(0, 0, 0, 1));
    const Vector3 d = Filter(1, 0.0f);
    EXPECT_TRUE(d.IsFinite3());
    ExpectVector(Vector3(), d); // no previous direction: neutral
}

TEST_F(StickFilterFixture, StickDirectionLocksOnALargeTurnAndHoldsSmallOnes)
{
    ConfigBuilder builder;
    const uint8 x = builder.AddAxisInput(0);
    const uint8 y = builder.AddAxisInput(1);
    InputConfigAction& a = builder.AddAction(INPUTACTION_Move_Dir_Ground, x, 9, atGround);
    a.m_input2 = y;
    a.m_analogMapping = 9;
    a.m_stickFilter = 0;
    const int16 angles[2] = {45, 20}; // lock at 45 degrees, unlock at 20
    std::memcpy(&a.m_a, angles, sizeof(angles));
    test::ManualInputClock clock;
    m_system.SetConfig(builder.Finish(), 0);
    m_system.ResetSections();
    auto frame = [&](float sx, float sy) {
        m_device.Axis(0, sx);
        m_device.Axis(1, sy);
        clock.AdvanceFrame();
        m_system.Update();
        return *m_system.GetActionMapper()->GetActionState(INPUTACTION_Move_Dir_Ground);
    };
    // Any orientation but the identity (the filters give nothing for that).
    m_system.orientation.SetRows(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3, 1));
    frame(0.0f, -1.0f); // up
    const InputActionMapper::ActionState jumped = frame(1.0f, 0.0f); // a quarter turn
    EXPECT_TRUE(jumped.requested);
    EXPECT_TRUE(jumped.stickLocked);
    const float lockedAngle = jumped.analog;
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    const InputActionMapper::ActionState wobble = frame(c, s); // about 6 degrees
    EXPECT_FALSE(wobble.requested);
    EXPECT_FLOAT_EQ(lockedAngle, wobble.analog) << "a small change is held";
}
} // namespace
} // namespace kiv
