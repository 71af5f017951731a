// The persistent-value transition queries of objects' animation graphs.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/InstanceAnimation.h"
#include "kivObjects/ObjectAnimGraph.h"
#include "kivObjects/Sticky.h"

#include "ObjectAsserts.h"

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
// Instance kinds: {u16 name, i32 kind, f32 operand, u8 code}; global kinds:
// {u16 name, i32 kind, -, i32 owner, f32 operand, u8 code}.
std::vector<uint8> InstanceRecord(uint16 name, int32 kind, float operand = 0.0f, uint8 code = 0)
{
    std::vector<uint8> r(24, 0);
    std::memcpy(&r[0], &name, 2);
    std::memcpy(&r[4], &kind, 4);
    std::memcpy(&r[8], &operand, 4);
    r[12] = code;
    return r;
}

std::vector<uint8> GlobalRecord(uint16 name, int32 kind, int32 owner, float operand = 0.0f, uint8 code = 0)
{
    std::vector<uint8> r(24, 0);
    std::memcpy(&r[0], &name, 2);
    std::memcpy(&r[4], &kind, 4);
    std::memcpy(&r[12], &owner, 4);
    std::memcpy(&r[16], &operand, 4);
    r[20] = code;
    return r;
}

StickyID InstanceId(const Instance* i, uint16 name, int32 owner = 0)
{
    StickyID id = {};
    id.m_category = StickyID::kInstance;
    id.m_first = int32(i->introUniqueID);
    id.m_second = owner;
    id.m_name = name;
    return id;
}

class Animated : public IInstanceAnimation
{
public:
    Animated() { IInstanceAnimation::Set(this); }
    ~Animated() override { IInstanceAnimation::Set(nullptr); }
    bool GetAnimatedComponent(const Instance*, uint32& flags) const override
    {
        flags = 0;
        return true;
    }
    void SetTransitionQuery(Instance* i, TransitionQuery q, uint32 user) override
    {
        m_instance = i;
        m_query = q;
        m_user = user;
    }
    Instance* m_instance = nullptr;
    TransitionQuery m_query = nullptr;
    uint32 m_user = 1;
};

class ObjectAnimGraphTest : public test::ObjectsFixture
{
protected:
    void TearDown() override
    {
        IStickyStore::Get()->Clear();
        AnimGraphTransition::SetIntroOverrides(nullptr);
        ObjectsFixture::TearDown();
    }
    const int m_ac = 1; // stands for the animated component
};

TEST_F(ObjectAnimGraphTest, BirthInstallsTheCallbackOnAnimatedInstances)
{
    Animated animated;
    Instance* i = BirthObject([](content::ObjectWriter& w) { w.AddModel({}); });
    ASSERT_TRUE(i);
    EXPECT_EQ(i, animated.m_instance);
    EXPECT_EQ(&ObjectAnimGraphTransitionQuery, animated.m_query);
    EXPECT_EQ(0u, animated.m_user);
}

TEST_F(ObjectAnimGraphTest, ScalarAndFlagQueriesReadTheStickies)
{
    Instance* i = BirthObject([](content::ObjectWriter& w) { w.AddModel({}); });
    ASSERT_TRUE(i);
    IStickyStore::Get()->Write(InstanceId(i, 10), IStickyStore::kInt, 3.0f);
    IStickyStore::Get()->Write(InstanceId(i, 11), IStickyStore::kFloat, 0.0f);
    std::vector<uint8> greater = InstanceRecord(10, IStickyStore::kInt, 2.5f, 4);
    EXPECT_TRUE(ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_InstancePersistentScalar,
                                               greater.data(), 0));
    std::vector<uint8> less = InstanceRecord(10, IStickyStore::kInt, 2.5f, 0);
    EXPECT_FALSE(ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_InstancePersistentScalar,
                                                less.data(), 0));
    std::vector<uint8> zero = InstanceRecord(11, IStickyStore::kFloat);
    EXPECT_FALSE(
        ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_InstancePersistentFlag, zero.data(), 0));
    std::vector<uint8> flag = InstanceRecord(10, IStickyStore::kInt);
    EXPECT_TRUE(
        ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_InstancePersistentFlag, flag.data(), 0));
    // The stickies are unbound again when the query ends.
    EXPECT_EQ(0, IStickyStore::Get()->GetBoundCount());

    StickyID g = {};
    g.m_category = StickyID::kGlobal;
    g.m_first = 77;
    g.m_name = 12;
    IStickyStore::Get()->Write(g, IStickyStore::kBool, 1.0f);
    std::vector<uint8> global = GlobalRecord(12, IStickyStore::kBool, 77);
    EXPECT_TRUE(
        ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_GlobalPersistentFlag, global.data(), 0));
    std::vector<uint8> other = GlobalRecord(12, IStickyStore::kBool, 78);
    EXPECT_FALSE(
        ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_GlobalPersistentFlag, other.data(), 0));
}

TEST_F(ObjectAnimGraphTest, IntroOverridesAndUnhandledTypes)
{
    Instance* i = BirthObject([](content::ObjectWriter& w) { w.AddModel({}); });
    ASSERT_TRUE(i);
    static uint8 s_entry[12];
    const uint16 name = 20;
    const int32 kind = IStickyStore::kBool, value = 9;
    std::memcpy(&s_entry[0], &name, 2);
    std::memcpy(&s_entry[4], &kind, 4);
    std::memcpy(&s_entry[8], &value, 4);
    AnimGraphTransition::SetIntroOverrides([](uint32, uint32& count) -> const uint8* {
        count = 1;
        return s_entry;
    });
    IStickyStore::Get()->Write(InstanceId(i, 20, 9), IStickyStore::kBool, 1.0f);
    std::vector<uint8> r = InstanceRecord(20, IStickyStore::kBool);
    EXPECT_TRUE(ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_InstancePersistentFlag, r.data(), 0));

    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(ObjectAnimGraphTransitionQuery(&m_ac, i, TransitionQueryTypeEnum_rtvalSymbol, r.data(), 0));
    EXPECT_REPORTED(asserts, "TransitionQueryTypeEnum_rtvalSymbol");
    StickyBase<bool> b;
    StickyBase<int> n;
    StickyBase<float> f;
    AnimGraphTransition::InitSticky(b, n, f, false, 1, 7, 0, i);
    EXPECT_REPORTED(asserts, "7 is an unknown type");
}
} // namespace
} // namespace kiv
