// Objects whose design data arrive in a design-data section of their own,
// reached through relocations between the sections of one file.

#include "ObjectSectionFixture.h"

#include "kivResource/SoftAccessory.h"

#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::DesignImage;
using test::GetAt;
using test::ObjectImage;
using test::PtrAt;

class ObjectSectionDesignDataTest : public test::ObjectSectionFixture
{
};

TEST_F(ObjectSectionDesignDataTest, DesignDataInTheirOwnSectionFillTheRecord)
{
    test::TestAnimationInfo info(2, {{0, 0}});
    AnimationGlobalInfo::SetInstance(&info);
    m_manager.m_names[800] = "lamp";

    // The object section holds the record, its first model and the list the
    // record's second word points to; the design data and everything else they
    // list are in the design-data section, listed first as files list what
    // others point into.
    ObjectImage lamp("lamp", false);
    const uint32 lampModel = lamp.AddModel(6, {9, 2});
    DesignImage data("lampdata");
    data.PutDesign<uint32>(0, 1u << 27);
    data.PutDesign<uint16>(72, 7);
    data.PutDesign<uint16>(56, 4);
    data.PutDesign<uint32>(16, 0x11);
    data.PutDesign<uint32>(12, 0x22);
    data.PutDesign<float>(20, 2.5f);
    data.PutDesign<uint8>(28, 5);
    data.PutDesign<uint8>(29, 6);
    const uint32 dataModel = data.AddModel(6);
    const uint32 table = data.SetModels({0, dataModel});
    data.PointInto(table, "lamp", lampModel);
    test::AddBoneSets(data, {{1, {{1.0f, 0, 2}}}});
    test::AddSoftAccessories(data, {{"shade", "acc_shade"}});
    const uint32 anims = test::AddAnimations(data, {0, 3});
    lamp.PointInto(0, "lampdata", 0);
    lamp.PointInto(4, "lampdata", test::AddChainedList(data));

    content::DrmBuilder b;
    data.AddSection(b, 900);
    lamp.AddSection(b, 800);
    data.AddPointers(b);
    lamp.AddPointers(b);
    test::ScopedAssertRecorder asserts;
    ResolveObject* o = LoadBuilt("lamp", b);
    ASSERT_FALSE(o->HasFailed());
    EXPECT_EQ(0u, asserts.Count());
    const uint8* object = Object(800);
    ASSERT_NE(nullptr, object);
    const uint8* design = PtrAt(object, 0);
    ASSERT_EQ(GetSectionHandler(SECTION_VUV_DATA)->GetBaseResourcePointer(900), design);

    struct Case
    {
        uint32 at;
        uint32 expected;
        uint32 width; // bytes
    } kCases[] = {{44, 7, 2}, {46, 2, 2}, {48, 2, 2}, {50, 4, 2}, {60, 0x11, 4}, {64, 0x22, 4},
                  {84, 0xFFFF, 2}, {90, 2, 2}, {92, 2, 4}, {100, 5, 1}, {101, 6, 1}, {102, 800, 2}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.at);
        const uint32 value = c.width == 1 ? object[c.at] : c.width == 2 ? GetAt<uint16>(object, c.at)
                                                                         : GetAt<uint32>(object, c.at);
        EXPECT_EQ(c.expected, value);
    }
    EXPECT_EQ((1u << 27) | 0x8000u, GetAt<uint32>(design, 0)) << "byte 28 is not 0xFF";

    // Models: one in each section; the object's own model list is sorted.
    EXPECT_EQ(design + table, PtrAt(object, 52));
    EXPECT_EQ(object + lampModel, PtrAt(design + table, 0));
    EXPECT_EQ(design + dataModel, PtrAt(design + table, 4));
    const uint8* list = PtrAt(object + lampModel, 112);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2u, GetAt<uint16>(list, 8));
    EXPECT_EQ(9u, GetAt<uint16>(list, 12));

    // Bone sets over the first model's six bones.
    const BoneSetRun* const* runs = reinterpret_cast<const BoneSetRun* const*>(PtrAt(object, 20));
    ASSERT_NE(nullptr, runs);
    EXPECT_EQ(nullptr, runs[0]);
    ASSERT_NE(nullptr, runs[1]);
    const BoneSetRun expected[] = {{1.0f, 0, 2}, {0.0f, 3, 5}, {0.0f, 0xFFFF, 0xFFFF}};
    for (uint32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].weight, runs[1][i].weight);
        EXPECT_EQ(expected[i].firstBone, runs[1][i].firstBone);
        EXPECT_EQ(expected[i].lastBone, runs[1][i].lastBone);
    }
    EXPECT_EQ(2u, GetAt<uint16>(object, 24));

    // Soft accessories named by the design data's texts.
    const SoftAccessory* accessories = reinterpret_cast<const SoftAccessory*>(PtrAt(object, 80));
    ASSERT_NE(nullptr, accessories);
    EXPECT_EQ(1u, GetAt<uint32>(accessories, uint32(-4)));
    EXPECT_STREQ("shade", accessories[0].name);
    EXPECT_STREQ("acc_shade", accessories[0].m_DRMFilename);

    // The animation list: 0 and the animation not loaded yet both become -1.
    EXPECT_EQ(design + anims, PtrAt(object, 56));
    EXPECT_EQ(-1, GetAt<int16>(design + anims, 2));
    EXPECT_EQ(-1, GetAt<int16>(design + anims, 6));

    // The design-data section goes first on release; the record's release must
    // not read them any more.
    Resolve::ReleaseHandle(o);
    EXPECT_EQ(nullptr, Object(800));
    EXPECT_TRUE(ObjectSection::WasNoticeObjectUnloaded());
    ASSERT_EQ(1u, m_notifier.unloaded.size());
}
// Regression: the size of the soft-accessory block was computed in 32 bits, so
// a count read from design data elsewhere could wrap it to a small block that
// the records then overran. Such a count is now refused before any entry is read.
TEST_F(ObjectSectionDesignDataTest, ASoftAccessoryCountBeyondAnyBlockIsRefused)
{
    ObjectImage box("box", false);
    DesignImage data("boxdata");
    test::AddSoftAccessories(data, {{"lid", "acc_lid"}});
    data.PutDesign<uint32>(148, 0x0A000000); // 28-byte records: more than 4 GiB
    box.PointInto(0, "boxdata", 0);
    content::DrmBuilder b;
    data.AddSection(b, 901);
    box.AddSection(b, 801);
    data.AddPointers(b);
    box.AddPointers(b);
    test::ScopedTraceCapture trace;
    test::ScopedAssertRecorder asserts;
    ResolveObject* o = LoadBuilt("box", b);
    const uint8* object = Object(801);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(nullptr, PtrAt(object, 80));
    // Entries that high in memory would end past the address space instead.
    const std::string log = trace.Text();
    EXPECT_TRUE(log.find("Out of memory for the soft accessories of object 801") != std::string::npos ||
                log.find("soft accessories are misaligned or run past") != std::string::npos)
        << log;
    Resolve::ReleaseHandle(o);
}
} // namespace
} // namespace kiv
