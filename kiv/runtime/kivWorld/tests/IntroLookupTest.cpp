#include "kivWorld/IntroLookup.h"

#include "kivObjects/IntroDataTypes.h"
#include "kivObjects/Intro.h"
#include "kivObjects/MeshComponent.h"

#include "testsupport/AssertRecorder.h"
#include "testsupport/ObjectsFixture.h"

#include "contentwriter/IntroWriter.h"
#include "kivAnim/TransformComponent.h"

#include <cstring>

namespace kiv
{
namespace
{
class IntroLookupTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        ASSERT_TRUE(WriteList({{1, "lamp"}}));
        content::ObjectWriter w("lamp");
        w.SetFamily(3);
        for (int i = 0; i < 3; ++i)
            w.AddModel({});
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        WriteObject(w, 1);
        ASSERT_NE(nullptr, Load(1));
    }
    void TearDown() override
    {
        EventCommon::FreeIdLists();
        IntroDataTypes::Reset();
        ObjectsFixture::TearDown();
    }
    void MakeIntro(Intro& intro, uint32 uniqueId, const void* dataBlock)
    {
        content::IntroDesc d;
        d.uniqueId = uniqueId;
        d.objectId = 1;
        const content::Bytes b = content::IntroRecord(d);
        std::memcpy(static_cast<void*>(&intro), b.data(), sizeof(Intro));
        intro.dataBlock = dataBlock;
    }
};

TEST_F(IntroLookupTest, GenericObjectDataChooseTheModelAndParameters)
{
    struct Block
    {
        uint32 type;
        float first, second;
        uint8 model;
    };
    struct Case
    {
        uint8 model;
        uint8 expected;
    } kCases[] = {{1, 1}, {3, 0}, {0, 0}};
    uint32 id = 100;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(int(c.model));
        const Block block = {IntroDataTypes::kGenericObject, 250.0f, 0.0f, c.model};
        Intro intro;
        MakeIntro(intro, id++, &block);
        Instance* i = ComponentObjectSys::IntroduceInstance(&intro, nullptr, nullptr, false, nullptr);
        ASSERT_NE(nullptr, i);
        EXPECT_EQ(c.expected, i->GetMeshComponent()->GetCurrentModel());
        EXPECT_EQ(250, i->GetTransformComponent()->m_param[0]);
    }
}

TEST_F(IntroLookupTest, ARegistryOfThirtyTwoRefusesMore)
{
    test::ScopedAssertRecorder asserts;
    while (IntroDataTypes::GetCount() < IntroDataTypes::kMaxIntroDataTypes)
        EXPECT_TRUE(IntroDataTypes::Register(2000 + IntroDataTypes::GetCount(), nullptr));
    EXPECT_FALSE(IntroDataTypes::Register(5000, nullptr));
    EXPECT_EQ(uint32(IntroDataTypes::kMaxIntroDataTypes), IntroDataTypes::GetCount());
}

TEST_F(IntroLookupTest, InstancesOfAnIntroAndTheirNames)
{
    Intro intro;
    MakeIntro(intro, 77, nullptr);
    Instance* i = ComponentObjectSys::IntroduceInstance(&intro, nullptr, nullptr, false, nullptr);
    ASSERT_NE(nullptr, i);
    EXPECT_EQ(i, IntroInstances::FirstFromIntro(&intro));
    EXPECT_EQ(nullptr, IntroInstances::NextFromIntro(i, &intro));

    content::IdMapWriter units, intros;
    units.Add(4, "harbour");
    intros.Add(78, "gate_north");
    const std::string u = units.Build(), n = intros.Build();
    Write("unitlist.ids", content::Bytes(u.begin(), u.end()));
    Write("introlst.ids", content::Bytes(n.begin(), n.end()));
    char name[64];
    EventCommon::GetUnitName(4, name, sizeof(name));
    EXPECT_STREQ("harbour", name);
    EXPECT_TRUE(EventCommon::GetIntroName(78, name, sizeof(name)));
    EXPECT_STREQ("gate_north", name);
    EventCommon::GetIntroName(77, name, sizeof(name));
    EXPECT_STREQ("lamp", name);
    EventCommon::GetIntroName(79, name, sizeof(name));
    EXPECT_STREQ("NotFound", name);

    // The first instance found is being removed: no instance for the intro.
    Instance::QueueForRemoval(i);
    EXPECT_EQ(nullptr, IntroInstances::FirstFromIntro(&intro));
}
} // namespace
} // namespace kiv
