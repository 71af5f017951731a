// The animation-graph test object: pad input queues graph events.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/AnimGraphUnitTest.h"
#include "kivObjects/ObjectComponent.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
class PadAndGraph : public IAnimGraphTestServices
{
public:
    PadAndGraph() { IAnimGraphTestServices::Set(this); }
    ~PadAndGraph() override { IAnimGraphTestServices::Set(nullptr); }
    float GetAxis(uint32 axis) const override { return m_axes[axis & 3]; }
    bool IsActionPressed(uint32 action) const override { return action == m_pressed; }
    bool HasAnimatedComponent(const Instance*) const override { return true; }
    void SetMessageCallback(Instance*, GraphMessageCallback cb) override { m_callback = cb; }
    void QueueTransition(Instance*, uint32 hash) override { m_queued.push_back(hash); }
    void Update(Instance*, float) override { ++m_updates; }
    void SetNamedValue(Instance*, const char* name, uint32 type, const float*) override
    {
        m_named.push_back(std::string(name) + ":" + std::to_string(type));
    }
    void* GetHostedGraph(Instance*, uint32 index) override { return &m_graphs[index & 1]; }
    void StartTimeline(Instance* i) override { m_timeline = i; }
    void DebugLog(const char* text) override { m_log.push_back(text); }

    float m_axes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32 m_pressed = 0;
    GraphMessageCallback m_callback = nullptr;
    std::vector<uint32> m_queued;
    std::vector<std::string> m_named;
    std::vector<std::string> m_log;
    int m_updates = 0;
    int m_graphs[2] = {0, 0};
    Instance* m_timeline = nullptr;
};

class AnimGraphUnitTestTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        AnimGraphUnitTest::RegisterFamily();
        AnimGraphUnitTest::Reset();
    }
    void TearDown() override
    {
        AnimGraphUnitTest::Reset();
        ObjectsFixture::TearDown();
    }
    // Events: position p of the property data holds p.
    Instance* Make(bool turn)
    {
        m_objects.push_back({1, "tester"});
        WriteList(m_objects);
        content::ObjectWriter w("tester");
        w.SetFamily(AnimGraphUnitTest::kFamily);
        w.AddModel({});
        content::Bytes prop(84, 0);
        prop[8] = turn ? 1 : 0;
        for (uint32 at = 12; at < 84; at += 4)
            std::memcpy(&prop[at], &at, 4);
        w.SetUberProp(prop);
        WriteObject(w, 1);
        Object* object = Load(1);
        return object ? Instance::BirthObject(nullptr, object, 0, false, 0, nullptr, nullptr, nullptr, false, nullptr)
                      : nullptr;
    }
    void Frame(Instance* i)
    {
        const MessageParams frame = {1.0f / 30.0f, 0};
        AnimGraphUnitTest::Process(i, &frame);
    }
};

TEST_F(AnimGraphUnitTestTest, TheLeftStickQueuesItsEdgesOnceAndTurnsOnlyWhenAsked)
{
    PadAndGraph pad;
    Instance* i = Make(false);
    ASSERT_TRUE(i);
    EXPECT_EQ(i, AnimGraphUnitTest::GetCurrentInstance());
    EXPECT_NE(nullptr, pad.m_callback);
    pad.m_axes[0] = 0.15f;
    Frame(i);
    EXPECT_TRUE(pad.m_queued.empty());
    pad.m_axes[0] = 0.3f;
    Frame(i);
    Frame(i);
    Frame(i);
    EXPECT_EQ((std::vector<uint32>{60}), pad.m_queued);
    EXPECT_EQ(0.0f, i->rotation.z);
    pad.m_axes[0] = 0.0f;
    Frame(i);
    EXPECT_EQ((std::vector<uint32>{60, 64}), pad.m_queued);
    EXPECT_EQ(5, pad.m_updates);
}

TEST_F(AnimGraphUnitTestTest, TurningMovesTheYawAtMostAStepPerFrame)
{
    PadAndGraph pad;
    Instance* i = Make(true);
    ASSERT_TRUE(i);
    pad.m_axes[0] = -1.0f; // target yaw pi/2 - pi = -pi/2: turn the short way round
    Frame(i);
    EXPECT_NEAR(6.2831853f - 0.2f, i->rotation.z, 1e-4f);
}

TEST_F(AnimGraphUnitTestTest, ActionSixteenQueuesBothItsEvents)
{
    PadAndGraph pad;
    Instance* i = Make(false);
    ASSERT_TRUE(i);
    pad.m_pressed = 16;
    Frame(i);
    EXPECT_EQ((std::vector<uint32>{32, 80}), pad.m_queued);
}

TEST_F(AnimGraphUnitTestTest, GraphMessagesAndObjectMessages)
{
    PadAndGraph pad;
    Instance* i = Make(false);
    ASSERT_TRUE(i);
    EXPECT_EQ(&pad.m_graphs[1], AnimGraphUnitTest::OnAnimGraphMessage(i, AnimGraphUnitTest::kGraphHostedQuery));
    EXPECT_EQ(&pad.m_graphs[0], AnimGraphUnitTest::OnAnimGraphMessage(i, AnimGraphUnitTest::kGraphHostedQuery));
    EXPECT_EQ(nullptr, AnimGraphUnitTest::OnAnimGraphMessage(i, AnimGraphUnitTest::kGraphTransitionTriggered));
    EXPECT_EQ((std::vector<std::string>{"animtarget_pos:2", "animtarget_rot:8", "animtarget_time:1",
                                        "animtarget_wait:7"}),
              pad.m_named);
    AnimGraphUnitTest::OnAnimGraphMessage(i, AnimGraphUnitTest::kGraphStateDone);
    ASSERT_EQ(2u, pad.m_log.size());
    EXPECT_EQ("AnimGraphUnitTest Object recieved STATE_DONE msg\n", pad.m_log[1]);

    EXPECT_EQ(32u, Instance::Post(i, 1, 0));
    Instance::Post(i, AnimGraphUnitTest::kMsgObjectDisable, 0);
    EXPECT_TRUE(i->GetObjectComponent()->m_flags & 0x80u);
    Instance::Post(i, AnimGraphUnitTest::kMsgObjectEnable, 0);
    EXPECT_FALSE(i->GetObjectComponent()->m_flags & 0x80u);

    test::ScopedOption timeline("Animation/Unit Test/Start Timeline", "");
    EXPECT_EQ(i, pad.m_timeline);
}
} // namespace
} // namespace kiv
