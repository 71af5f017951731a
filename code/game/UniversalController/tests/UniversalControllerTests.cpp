// The universal controller: which source owns an action (a table of writes),
// tracking switches, the readers' times and rates, callbacks, local-space
// directions and the network source's records.
#include "UniversalController/UniversalController.h"

#include "GameOptions.h"

#include "kivObjects/Instance.h"

#include "GameTestAsserts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
kiv::uint32 s_nowMs = 1000;
kiv::uint32 ControllerClock()
{
    return s_nowMs;
}

struct Call
{
    kiv::uint32 message;
    kiv::int32 action;
};
std::vector<Call> s_calls;
void RecordCall(Instance*, kiv::uint32 message, kiv::int32 action)
{
    s_calls.push_back(Call{message, action});
}

class UniversalControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_nowMs = 1000;
        s_calls.clear();
        UniversalController::SetClock(&ControllerClock);
        // The controller reads only its owner's rotation and flags.
        std::memset(m_ownerBytes, 0, sizeof(m_ownerBytes));
        m_owner = reinterpret_cast<Instance*>(m_ownerBytes);
        m_controller = new UniversalController(m_owner);
        m_controller->SetCallbacks(&RecordCall, &RecordCall, &RecordCall);
    }
    void TearDown() override
    {
        delete m_controller;
        UniversalController::SetClock(nullptr);
    }
    // Advances the controller's clock to `ms` through its per-frame step.
    void At(kiv::uint32 ms)
    {
        s_nowMs = ms;
        m_controller->Process();
    }

    alignas(16) unsigned char m_ownerBytes[sizeof(Instance)];
    Instance* m_owner = nullptr;
    UniversalController* m_controller = nullptr;
};

// Each row: the sources enabled, the writes in order (source, on), and the
// owner and on state that follow.
TEST_F(UniversalControllerTest, SourcePriorityTable)
{
    const int I = UniversalController::kSourceInput;
    const int A = UniversalController::kSourceAI;
    const int N = UniversalController::kSourceNetwork;
    const int S = UniversalController::kSourceScript;
    const int None = UniversalController::kOwnerNone;
    struct Write
    {
        int source;
        bool on;
    };
    struct Case
    {
        const char* what;
        bool enabled[4];
        Write writes[3];
        int writeCount;
        int owner;
        bool on;
    } kCases[] = {
        {"a disabled source writes nothing", {false, false, false, false}, {{S, true}}, 1, None, false},
        {"an enabled source takes a free action", {false, false, false, true}, {{S, true}}, 1, S, true},
        {"a lower index takes over from a higher one", {true, false, false, true}, {{S, true}, {I, false}}, 2, I, false},
        {"a higher index is ignored while the lower owner is enabled",
         {true, false, false, true},
         {{I, true}, {S, false}},
         2,
         I,
         true},
        {"AI outranks script", {false, true, false, true}, {{A, true}, {S, false}}, 2, A, true},
        {"network outranks script but not AI",
         {false, true, true, true},
         {{N, true}, {S, false}, {A, false}},
         3,
         A,
         false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        UniversalController controller(nullptr);
        for (int s = 0; s < 4; ++s)
        {
            if (c.enabled[s])
            {
                if (s == I)
                    controller.SetInputDevice(0, true);
                else
                    controller.EnableSource(s);
            }
        }
        for (int w = 0; w < c.writeCount; ++w)
            controller.SetAction(c.writes[w].source, 12, c.writes[w].on);
        const UniversalController::ActionRecord* record = controller.GetActionRecord(12);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.owner, record->GetOwner());
        EXPECT_EQ(c.on, record->IsOn());
    }
}

TEST_F(UniversalControllerTest, ScriptTakesOverOnceTheInputSourceIsDisabled)
{
    m_controller->SetInputDevice(0, true);
    m_controller->EnableSource(UniversalController::kSourceScript);
    m_controller->SetAction(UniversalController::kSourceInput, 40, true);
    m_controller->SetAction(UniversalController::kSourceScript, 40, false);
    EXPECT_TRUE(m_controller->IsActionOn(40));
    m_controller->DisableSource(UniversalController::kSourceInput);
    m_controller->SetAction(UniversalController::kSourceScript, 40, false);
    EXPECT_FALSE(m_controller->IsActionOn(40));
    EXPECT_EQ(UniversalController::kSourceScript, m_controller->GetActionRecord(40)->GetOwner());
    // A script's action released: the action keeps its state, nobody owns it.
    m_controller->ReleaseScriptAction(40);
    EXPECT_EQ(UniversalController::kOwnerNone, m_controller->GetActionRecord(40)->GetOwner());
}

TEST_F(UniversalControllerTest, ReleaseScriptActionLeavesAnInputOwnedAction)
{
    m_controller->SetInputDevice(0, true);
    m_controller->SetAction(UniversalController::kSourceInput, 7, true);
    m_controller->ReleaseScriptAction(7);
    EXPECT_EQ(UniversalController::kSourceInput, m_controller->GetActionRecord(7)->GetOwner());
    EXPECT_TRUE(m_controller->IsActionOn(7));
}

TEST_F(UniversalControllerTest, AnalogWritesAndTheOnCallback)
{
    m_controller->EnableSource(UniversalController::kSourceScript);
    m_controller->SetActionAnalog(UniversalController::kSourceScript, 30, 0.3f);
    EXPECT_TRUE(m_controller->IsActionOn(30));
    ASSERT_EQ(2u, s_calls.size());
    EXPECT_EQ(UniversalController::kMessageActionOn, s_calls[0].message);
    EXPECT_EQ(UniversalController::kMessageAnalogChanged, s_calls[1].message);
    // The on-callback follows every write with on = true, changed or not; an
    // equal analog value makes no call.
    m_controller->SetActionAnalog(UniversalController::kSourceScript, 30, 0.3f);
    ASSERT_EQ(3u, s_calls.size());
    EXPECT_EQ(UniversalController::kMessageActionOn, s_calls[2].message);
    m_controller->SetActionAnalog(UniversalController::kSourceScript, 30, 0.0f);
    EXPECT_FALSE(m_controller->IsActionOn(30));
    ASSERT_EQ(4u, s_calls.size());
    EXPECT_EQ(UniversalController::kMessageAnalogChanged, s_calls[3].message);
}

TEST_F(UniversalControllerTest, TimesSinceStatesAndAnalogRate)
{
    m_controller->EnableSource(UniversalController::kSourceScript);
    At(1000);
    m_controller->SetAction(UniversalController::kSourceScript, 3, true);
    At(1300);
    m_controller->SetAction(UniversalController::kSourceScript, 3, false);
    At(1500);
    m_controller->SetAction(UniversalController::kSourceScript, 3, true);
    At(1600);
    // On since 1500; it last went off at 1300.
    EXPECT_EQ(100u, m_controller->GetTimeSinceAction(3, true));
    EXPECT_EQ(300u, m_controller->GetTimeSinceAction(3, false));
    EXPECT_FLOAT_EQ(3.0f, m_controller->GetFramesSinceAction(3, true));

    m_controller->SetActionAnalog(UniversalController::kSourceScript, 4, 0.5f);
    // Asked in the same millisecond the rate is the plain delta.
    EXPECT_FLOAT_EQ(0.5f, m_controller->GetActionAnalogRate(4));
    At(1700);
    EXPECT_FLOAT_EQ(0.005f, m_controller->GetActionAnalogRate(4));
}

TEST_F(UniversalControllerTest, TrackingSwitchesClearTheRecord)
{
    m_controller->EnableSource(UniversalController::kSourceScript);
    m_controller->SetActionAnalog(UniversalController::kSourceScript, 9, 1.0f);
    m_controller->DisableActionTracking(9);
    EXPECT_FALSE(m_controller->IsActionTracked(9));
    EXPECT_EQ(0x28, m_controller->GetActionRecord(9)->flags);
    m_controller->SetAction(UniversalController::kSourceScript, 9, true);
    EXPECT_FALSE(m_controller->IsActionOn(9));
    m_controller->EnableActionTracking(9);
    EXPECT_EQ(0x2A, m_controller->GetActionRecord(9)->flags);
    m_controller->SetActionAnalog(UniversalController::kSourceScript, 9, 1.0f);
    m_controller->ResetAction(9);
    EXPECT_EQ(0x2A, m_controller->GetActionRecord(9)->flags);
    EXPECT_FLOAT_EQ(0.0f, m_controller->GetActionAnalog(9));
}

TEST_F(UniversalControllerTest, LocalSpaceDirectionsAreStoredInWorldSpace)
{
    m_owner->rotation = kiv::Vector3(0.0f, 0.0f, 1.5707964f);
    m_controller->EnableSource(UniversalController::kSourceScript);
    m_controller->SetActionDirection(UniversalController::kSourceScript, 20, kiv::Vector3(1.0f, 0.0f, 0.0f), true);
    const kiv::Vector3 d = m_controller->GetActionDirection(20);
    EXPECT_NEAR(0.0f, d.x, 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(d.y), 1e-5f);
    ASSERT_FALSE(s_calls.empty());
    EXPECT_EQ(UniversalController::kMessageDirectionChanged, s_calls.back().message);
}

TEST_F(UniversalControllerTest, BadIdsAndMissingSetFlagsAreReportedAndChangeNothing)
{
    kiv::test::ScopedAssertRecorder asserts;
    m_controller->EnableSource(UniversalController::kSourceScript);
    m_controller->SetAction(UniversalController::kSourceScript, 520, true);
    m_controller->SetActionVector(UniversalController::kSourceScript, 5, false, true, false, 0.0f, false,
                                  kiv::Vector3(), false);
    EXPECT_FALSE(m_controller->IsActionOn(5));
    EXPECT_EQ(0u, m_controller->GetTimeSinceAction(-1, true));
    EXPECT_ASSERTED(asserts, "SetActionVector invalid action id 520");
    EXPECT_ASSERTED(asserts, "setAction | setAnalog | setVector");
    EXPECT_ASSERTED(asserts, "GetTimeSinceAction invalid action id -1");
}

TEST_F(UniversalControllerTest, NetworkActionsWithAnUnnormalisedDirectionAreReportedAndStored)
{
    kiv::test::ScopedAssertRecorder asserts;
    m_controller->EnableSource(UniversalController::kSourceNetwork);
    UniversalController::NetworkAction record = {11, 0.7f, kiv::Vector3(2.0f, 0.0f, 0.0f)};
    m_controller->ProcessNetworkAction(record);
    EXPECT_TRUE(m_controller->IsActionOn(11));
    EXPECT_FLOAT_EQ(0.7f, m_controller->GetActionAnalog(11));
    EXPECT_FLOAT_EQ(2.0f, m_controller->GetActionDirection(11).x);
    EXPECT_ASSERTED(asserts, "neither zero nor normalized");
}
} // namespace
