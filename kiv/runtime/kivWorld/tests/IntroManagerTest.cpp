#include "kivWorld/IntroManager.h"

#include "kivObjects/Intro.h"
#include "kivObjects/Object.h"

#include "testsupport/ObjectsFixture.h"

#include "contentwriter/IntroWriter.h"

#include <cstring>
#include <memory>

namespace kiv
{
namespace
{
uint64 s_fakeNow;
uint64 FakeClock()
{
    return s_fakeNow;
}
// Each creation step of an introduction costs 10 microseconds of fake time.
void ChargeStep(Instance*, uint32, void*)
{
    s_fakeNow += 10;
}

class IntroManagerTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        WorkBudget::SetClock(&FakeClock);
        s_fakeNow = 1000;
        ASSERT_TRUE(WriteList({{1, "crate"}}));
        content::ObjectWriter w("crate");
        w.SetFamily(3);
        w.AddModel({});
        w.AddComponent("PhysicalComponent", content::Bytes(8, 0));
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        WriteObject(w, 1);
    }
    void TearDown() override
    {
        IntroManager::Get().Clear();
        ComponentObjectSys::SetCreationObserver(nullptr);
        WorkBudget::SetClock(nullptr);
        ObjectsFixture::TearDown();
    }
    // `count` intro records of object 1 in one block (the unit's data).
    Intro* MakeIntros(uint32 count, uint8 flagsC = 0, float radius = 0.0f)
    {
        m_block.reset(new Intro[count]);
        for (uint32 i = 0; i < count; ++i)
        {
            content::IntroDesc d;
            d.uniqueId = 5000 + i;
            d.objectId = 1;
            d.position[0] = float(i);
            d.flagsC = flagsC;
            d.radialDistance = radius;
            const content::Bytes b = content::IntroRecord(d);
            std::memcpy(static_cast<void*>(&m_block[i]), b.data(), sizeof(Intro));
        }
        return m_block.get();
    }
    void PumpLoads()
    {
        PumpUntil([] { return ObjectManager::GetLoadedObject(1) != nullptr; });
    }
    std::unique_ptr<Intro[]> m_block;
};

TEST_F(IntroManagerTest, FiveHundredIntrosAreIntroducedAcrossFramesWithinTheBudget)
{
    const uint32 kCount = 500, kBudget = 1000;
    Intro* intros = MakeIntros(kCount);
    for (uint32 i = 0; i < kCount; ++i)
        IntroManager::Get().QueueIntro(&intros[i], 7);
    EXPECT_EQ(kCount, IntroManager::Get().GetNumPending());
    EXPECT_TRUE(IntroManager::Get().UnitIntrosPending(7));
    PumpLoads();
    ComponentObjectSys::SetCreationObserver(&ChargeStep);

    uint32 frames = 0, previous = 0;
    bool ranOut = true;
    while (ranOut && frames < 1000)
    {
        const WorkBudget budget = WorkBudget::Start(kBudget);
        ranOut = IntroManager::Get().Process(budget);
        const uint32 now = InstanceManager::Get().GetCount();
        // The step in hand always completes: at most one step past the budget.
        const uint64 spent = s_fakeNow - budget.m_start;
        EXPECT_LE(spent, uint64(kBudget) + 30u);
        EXPECT_GT(now, previous);
        previous = now;
        ++frames;
    }
    EXPECT_EQ(kCount, InstanceManager::Get().GetCount());
    EXPECT_GT(frames, 10u);
    EXPECT_FALSE(IntroManager::Get().UnitIntrosPending(7));
    for (uint32 i = 0; i < kCount; ++i)
    {
        EXPECT_TRUE(intros[i].IsIntroduced());
        EXPECT_FALSE(intros[i].flagsC & Intro::kC_Queued);
    }
    // Every introduction holds its own reference to the object; the queue's
    // load references are released.
    EXPECT_EQ(int32(kCount), ObjectManager::GetReferenceCount(ObjectManager::GetLoadedObject(1)));
}

TEST_F(IntroManagerTest, AnUnlimitedBudgetIntroducesEverything)
{
    Intro* intros = MakeIntros(20);
    for (uint32 i = 0; i < 20; ++i)
        IntroManager::Get().QueueIntro(&intros[i], 7);
    // A second queueing of a queued intro changes nothing.
    IntroManager::Get().QueueIntro(&intros[0], 7);
    PumpLoads();
    EXPECT_FALSE(IntroManager::Get().Process(WorkBudget::Start(0)));
    EXPECT_EQ(20u, InstanceManager::Get().GetCount());
    // An intro whose instance lives is only marked introduced.
    intros[0].flagsB = 0;
    IntroManager::Get().QueueIntro(&intros[0], 7);
    EXPECT_TRUE(intros[0].IsIntroduced());
    EXPECT_EQ(0u, IntroManager::Get().GetNumPending());
}

TEST_F(IntroManagerTest, RadialIntrosWaitForTheFocus)
{
    Intro* intros = MakeIntros(2, Intro::kC_Radial, 10.0f);
    intros[1].position[0] = 100.0f;
    IntroManager::Get().QueueIntro(&intros[0], 7);
    IntroManager::Get().QueueIntro(&intros[1], 7);
    EXPECT_EQ(2u, IntroManager::Get().GetNumRadial());
    IntroManager::Get().SetFocus(Vector3(10.0f, 0.0f, 0.0f)); // exactly at the radius of the first
    IntroManager::Get().Process(WorkBudget::Start(0));
    PumpLoads();
    IntroManager::Get().Process(WorkBudget::Start(0));
    EXPECT_EQ(1u, InstanceManager::Get().GetCount());
    EXPECT_EQ(1u, IntroManager::Get().GetNumRadial());
    IntroManager::Get().RemoveAllPendingIntros(7);
    EXPECT_EQ(0u, IntroManager::Get().GetNumRadial());
    EXPECT_FALSE(intros[1].flagsC & Intro::kC_Queued);
}

TEST_F(IntroManagerTest, RemovingPendingIntrosReleasesTheirObjects)
{
    Intro* intros = MakeIntros(3);
    for (uint32 i = 0; i < 3; ++i)
        IntroManager::Get().QueueIntro(&intros[i], 9);
    PumpLoads();
    Object* crate = ObjectManager::GetLoadedObject(1);
    ASSERT_NE(nullptr, crate);
    EXPECT_EQ(3, ObjectManager::GetReferenceCount(crate));
    IntroManager::Get().RemovePendingIntro(intros[0].uniqueId);
    EXPECT_EQ(2, ObjectManager::GetReferenceCount(crate));
    IntroManager::Get().RemoveAllPendingIntros(9);
    Drain();
    EXPECT_EQ(nullptr, ObjectManager::GetLoadedObject(1));
    EXPECT_EQ(0u, InstanceManager::Get().GetCount());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST_F(IntroManagerTest, ARadialInstanceLeftBehindGivesItsIntroBack)
{
    Intro* intros = MakeIntros(2, Intro::kC_Radial, 10.0f);
    IntroManager& im = IntroManager::Get();
    InstanceManager::Get().SetWorld(&im);
    im.QueueIntro(&intros[0], 7);
    im.QueueIntro(&intros[1], 7);
    im.SetFocus(Vector3(0.5f, 0.0f, 0.0f));
    im.Process(WorkBudget::Start(0));
    PumpLoads();
    im.Process(WorkBudget::Start(0));
    ASSERT_EQ(2u, InstanceManager::Get().GetCount());
    // The second instance was moved; then the focus leaves both behind.
    Instance* moved = InstanceManager::Get().FindByIntroUniqueID(intros[1].uniqueId);
    ASSERT_NE(nullptr, moved);
    moved->position.x = 3.0f;
    const Vector3 far(500.0f, 0.0f, 0.0f);
    InstanceManager::Get().SetFocus(far);
    im.SetFocus(far);
    const MessageParams frame = {1.0f / 30.0f, 0};
    InstanceManager::Get().ProcessInstances(frame);
    InstanceManager::Get().RemoveQueuedInstances();
    InstanceManager::Get().SetWorld(nullptr);
    EXPECT_EQ(0u, InstanceManager::Get().GetCount());
    EXPECT_EQ(2u, im.GetNumRadial());
    EXPECT_FALSE(intros[0].flagsA & Intro::kA_SavedPosition);
    EXPECT_TRUE(intros[1].flagsA & Intro::kA_SavedPosition);
    EXPECT_EQ(3.0f, intros[1].savedPosition[0]);
    EXPECT_FALSE(intros[1].IsIntroduced());
    InstanceManager::Get().SetFocus(Vector3());
}
} // namespace
} // namespace kiv
