// Mini instances: the short birth path of flagged intros and of debris-like
// object births.
#include "WorldFixture.h"

#include "kivWorld/InstanceSave.h"
#include "kivWorld/MiniInstance.h"

#include "kivAnim/TransformComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/StreamComponent.h"

namespace kiv
{
namespace
{
using test::WorldFixture;

class MiniInstanceTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        WriteUnitList({"m"});
        content::UnitDesc d = ChainUnit("m", 0, {});
        content::UnitIntroDesc mini = CrateIntro(1000, 4.0f, 2.0f);
        mini.intro.rotation[0] = 0.5f;
        mini.intro.rotation[2] = 1.5f;
        mini.flags = 0x2 | 0x8000; // mini, yaw only
        d.intros.push_back(mini);
        d.intros.push_back(CrateIntro(1001, 8.0f, 2.0f));
        WriteUnit(d);
        STREAM_Init(true);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("m", false));
        ASSERT_TRUE(Frames([] { return InstanceManager::Get().FindByIntroUniqueID(1001) != nullptr; }));
    }
    static Instance* Find(uint32 id) { return InstanceManager::Get().FindByIntroUniqueID(id); }
};

TEST_F(MiniInstanceTest, AFlaggedIntroTakesTheShortPath)
{
    Instance* mini = Find(1000);
    ASSERT_NE(nullptr, mini);
    const ObjectComponent* oc = mini->GetObjectComponent();
    ASSERT_NE(nullptr, oc);
    EXPECT_TRUE(oc->m_flags & ObjectComponent::kMiniInstance);
    EXPECT_FLOAT_EQ(4.0f, mini->position.x);
    // Yaw only: x and y of the rotation are dropped.
    EXPECT_EQ(0.0f, mini->rotation.x);
    EXPECT_FLOAT_EQ(1.5f, mini->rotation.z);
    EXPECT_EQ(0, mini->GetStreamComponent()->m_currentUnit);
    EXPECT_NE(nullptr, mini->GetTransformComponent());
    EXPECT_NE(nullptr, mini->GetDrawableComponent());
    // Never saved; the plain crate beside it is.
    EXPECT_EQ(kSaveNone, GetInstanceSaveType(mini));
    EXPECT_NE(kSaveNone, GetInstanceSaveType(Find(1001)));
    EXPECT_FALSE(Find(1001)->GetObjectComponent()->m_flags & ObjectComponent::kMiniInstance);
    // Dumping the unit removes it like any other instance.
    STREAM_DumpUnit(StreamUnit::FindByName("m"), false);
    STREAM_FreeDumpedUnits();
    EXPECT_EQ(nullptr, Find(1000));
}

TEST_F(MiniInstanceTest, BirthsOutsideALoadedUnitOrTableAreRefused)
{
    Intro intro = {};
    intro.uniqueId = 4242;
    intro.objectId = test::kCrateObject;
    EXPECT_EQ(nullptr, MiniInstance::BirthFromIntro(5, &intro)); // unit 5 is not loaded
    EXPECT_EQ(nullptr, Find(4242));
    EXPECT_EQ(nullptr, MiniInstance::Birth(0, Vector3(), Vector3(), nullptr, 0, false, true, false, 0));
}

TEST_F(MiniInstanceTest, AnObjectBirthGetsARuntimeIdAndItsExtras)
{
    Object* crate = ObjectManager::GetLoadedObject(test::kCrateObject);
    ASSERT_NE(nullptr, crate);
    Instance* debris = MiniInstance::Birth(0, Vector3(1.0f, 2.0f, 3.0f, 0.0f), Vector3(0.0f, 0.0f, 0.25f, 0.0f), crate,
                                           0, true, true, false, 0);
    ASSERT_NE(nullptr, debris);
    EXPECT_NE(0u, debris->introUniqueID); // from the run-time id counter
    EXPECT_EQ(debris, Find(debris->introUniqueID));
    EXPECT_NE(nullptr, debris->m_ballisticComponent);
    EXPECT_FLOAT_EQ(2.0f, debris->position.y);
    EXPECT_EQ(debris->position.x, debris->oldPosition.x);
    EXPECT_TRUE(debris->GetObjectComponent()->m_flags & ObjectComponent::kMiniInstance);
    // Bone matrices of its own (the crate's transform is not animated).
    Instance* boned = MiniInstance::Birth(0, Vector3(), Vector3(), crate, 0, false, true, false, 3);
    ASSERT_NE(nullptr, boned);
    EXPECT_NE(debris->introUniqueID, boned->introUniqueID);
    EXPECT_EQ(3u, boned->GetTransformComponent()->GetMatrixCount());
    Instance::Kill(debris);
    Instance::Kill(boned);
    InstanceManager::Get().RemoveQueuedInstances();
}
} // namespace
} // namespace kiv
