// The state-graph debug helper over an uber object's state graph.
#include "kivObjects/StateGraphDebugHelper.h"

#include "ObjectAsserts.h"

#include "kivRender/debug/DebugRender.h"
#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
// A graph in the stored layout: states of 36 bytes, transitions of 56.
struct Graph
{
    struct State
    {
        float x, y;
        const char* name;
    };
    struct Transition
    {
        int32 from, to;
        float x, y;
        uint32 value;
    };
    Graph(const std::vector<State>& states, const std::vector<Transition>& transitions)
        : m_states(36 * states.size() + 4, 0), m_transitions(56 * transitions.size() + 4, 0), m_head(16, 0)
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            uint8* s = &m_states[36 * i];
            std::memcpy(s, &states[i].x, 4);
            std::memcpy(s + 4, &states[i].y, 4);
            const uint32 name = uint32(uintptr_t(states[i].name));
            std::memcpy(s + 8, &name, 4);
        }
        for (size_t i = 0; i < transitions.size(); ++i)
        {
            uint8* t = &m_transitions[56 * i];
            std::memcpy(t, &transitions[i].from, 4);
            std::memcpy(t + 4, &transitions[i].to, 4);
            std::memcpy(t + 8, &transitions[i].x, 4);
            std::memcpy(t + 12, &transitions[i].y, 4);
            std::memcpy(t + 20, &transitions[i].value, 4);
        }
        const uint32 ns = uint32(states.size()), nt = uint32(transitions.size());
        const uint32 ps = uint32(uintptr_t(m_states.data())), pt = uint32(uintptr_t(m_transitions.data()));
        std::memcpy(&m_head[0], &ns, 4);
        std::memcpy(&m_head[4], &ps, 4);
        std::memcpy(&m_head[8], &nt, 4);
        std::memcpy(&m_head[12], &pt, 4);
    }
    const void* Data() const { return m_head.data(); }
    std::vector<uint8> m_states, m_transitions, m_head;
};

class StateGraphDebugHelperTest : public ::testing::Test
{
protected:
    void SetUp() override { DebugRender::GetInstance()->Clear(); }
    void TearDown() override { DebugRender::GetInstance()->Clear(); }
};

TEST_F(StateGraphDebugHelperTest, OneStateDrawsOneBoxAndTheFrame)
{
    Graph g({{2000.0f, 2000.0f, "idle"}}, {});
    UberObjectStateGraphDebugHelper* h = UberObjectStateGraphDebugHelper::Create(g.Data());
    ASSERT_NE(nullptr, h);
    h->SetViewport(Vector3(0.1f, 0.1f, 0.0f, 0.0f), Vector3(0.8f, 0.6f, 0.0f, 0.0f));
    h->Draw();
    DebugRender* r = DebugRender::GetInstance();
    EXPECT_EQ(2u, r->CountOf(DebugScreenItem::kFilledRect));
    EXPECT_EQ(1u, r->CountOf(DebugScreenItem::kRectOutline));
    ASSERT_NE(nullptr, r->FindText("idle"));
    EXPECT_EQ(0x80FFFFFFu, r->FindText("idle")->m_colour);
    KIV_DELETE(h);
}

TEST_F(StateGraphDebugHelperTest, SelectingCentresAndBadIndicesAreReported)
{
    Graph g({{0.0f, 0.0f, "a"}, {100.0f, 100.0f, "b"}, {1000.0f, 500.0f, "c"}}, {{0, 2, 500.0f, 250.0f, 7}});
    UberObjectStateGraphDebugHelper h(g.Data());
    h.SetViewport(Vector3(0.1f, 0.1f, 0.0f, 0.0f), Vector3(0.8f, 0.6f, 0.0f, 0.0f));
    h.SelectState(2);
    EXPECT_NEAR(-0.3f, h.GetScrollOffset().x, 1e-6f);
    EXPECT_NEAR(-0.3f, h.GetScrollOffset().y, 1e-6f);
    h.SelectTransition(h.GetTransition(0));
    EXPECT_EQ(-1, h.GetSelectedState());
    EXPECT_EQ(7u, h.GetTransitionValue(h.GetTransition(0)));
    h.SelectState(-1);
    EXPECT_EQ(0.0f, h.GetScrollOffset().x);
    test::ScopedAssertRecorder asserts;
    Vector3 p;
    h.GetStatePosition(p, 3);
    EXPECT_REPORTED(asserts, "stateIndex >= 0 && stateIndex < m_graph->numStates");
    EXPECT_EQ(nullptr, h.GetTransition(1));
    EXPECT_REPORTED(asserts, "transitionIndex >= 0 && transitionIndex < m_graph->numTransitions");
    EXPECT_EQ(0, h.GetTransitionFromState(nullptr));
    EXPECT_REPORTED(asserts, "transitionPtr != 0");
}

TEST_F(StateGraphDebugHelperTest, TransitionsFromNoStateAreSkippedAndOthersCutAtTheBorder)
{
    Graph g({{1000.0f, 1000.0f, "in"}, {20000.0f, 1000.0f, "out"}},
            {{-1, 0, 0.0f, 0.0f, 0}, {0, 1, 0.0f, 0.0f, 0}});
    UberObjectStateGraphDebugHelper h(g.Data());
    h.SetViewport(Vector3(0.1f, 0.1f, 0.0f, 0.0f), Vector3(0.8f, 0.6f, 0.0f, 0.0f));
    EXPECT_TRUE(h.IsStateVisible(0));
    EXPECT_FALSE(h.IsStateVisible(1));
    h.Draw();
    DebugRender* r = DebugRender::GetInstance();
    ASSERT_EQ(1u, r->CountOf(DebugScreenItem::kLine));
    for (uint32 i = 0; i < r->GetCount(); ++i)
    {
        const DebugScreenItem& it = r->Get(i);
        if (it.m_kind != DebugScreenItem::kLine)
            continue;
        // The end towards the invisible state lies on the viewport's right edge.
        EXPECT_NEAR(0.9f, it.m_w, 1e-5f);
        EXPECT_EQ(0xFFC08000u, it.m_colour);
    }
}

TEST(StateGraphClipTest, TheFarthestEdgeCrossingIsTaken)
{
    const Vector3 c(0.0f, 0.0f, 0.0f, 0.0f), half(1.0f, 0.5f, 0.0f, 0.0f);
    const Vector3 out = KivBaseStateGraphDebugHelper::ClipSegment(c, half, c, Vector3(4.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(1.0f, out.x);
    const Vector3 none =
        KivBaseStateGraphDebugHelper::ClipSegment(c, half, Vector3(5.0f, 5.0f, 0.0f, 0.0f), Vector3(6.0f, 5.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(5.0f, none.x);
}
} // namespace
} // namespace kiv
