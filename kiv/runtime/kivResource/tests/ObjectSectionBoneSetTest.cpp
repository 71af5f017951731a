// Bone-set run lists of loaded objects and the module's bone-set remap table.

#include "ObjectSectionFixture.h"

#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::AddBoneSets;
using test::BoneSet;
using test::GetAt;
using test::ObjectImage;
using test::PtrAt;

// An object whose first model has `bones` bones, with the given bone sets.
ObjectImage MakeBoneSetObject(const char* name, uint32 bones, const std::vector<BoneSet>& sets)
{
    ObjectImage image(name);
    image.SetModels({image.AddModel(bones)});
    AddBoneSets(image, sets);
    return image;
}

std::vector<BoneSetRun> RunsOf(const BoneSetRun* list)
{
    std::vector<BoneSetRun> runs;
    for (uint32 i = 0; list && i <= ObjectSection::kMaxBones; ++i)
    {
        runs.push_back(list[i]);
        if (list[i].firstBone == 0xFFFF)
            break;
    }
    return runs;
}

// Where MakeBoneSetObject puts its blocks: the model after the design data, then the
// one-slot model table, then the bone-set entries.
enum
{
    kFirstModel = ObjectImage::kDesign + 232,
    kFirstSet = kFirstModel + ObjectImage::kModelBytes + 4,
};

class ObjectSectionBoneSetTest : public test::ObjectSectionFixture
{
};

TEST_F(ObjectSectionBoneSetTest, BoneSetsBecomeRunListsByType)
{
    test::TestAnimationInfo info(4, {{0, 3}, {2, 1}});
    AnimationGlobalInfo::SetInstance(&info);
    m_manager.m_names[700] = "crate";
    test::ScopedTraceCapture trace;
    test::ScopedAssertRecorder asserts;
    // Eight bones. Type 0: an overlap (the later range wins) and a swapped range;
    // type 2: one range; a second set of type 2 and a set of type 9 are refused.
    const ObjectImage image = MakeBoneSetObject("crate", 8,
                                         {{0, {{0.75f, 0, 3}, {1.0f, 2, 4}, {0.5f, 6, 5}}},
                                          {2, {{1.0f, 0, 7}}},
                                          {2, {{0.25f, 1, 1}}},
                                          {9, {{1.0f, 0, 0}}},
                                          {1, {}}});
    ResolveObject* o = LoadObjects("crate", {{&image, 700}});
    const uint8* object = Object(700);
    ASSERT_NE(nullptr, object);

    const BoneSetRun* const* table = reinterpret_cast<const BoneSetRun* const*>(PtrAt(object, 20));
    ASSERT_NE(nullptr, table);
    struct Case
    {
        uint32 type;
        std::vector<BoneSetRun> runs;
    } kCases[] = {
        {0, {{0.75f, 0, 1}, {1.0f, 2, 4}, {0.5f, 5, 6}, {0.0f, 7, 7}, {0.0f, 0xFFFF, 0xFFFF}}},
        {1, {{0.0f, 0, 7}, {0.0f, 0xFFFF, 0xFFFF}}},
        {2, {{1.0f, 0, 7}, {0.0f, 0xFFFF, 0xFFFF}}},
        {3, {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.type);
        const std::vector<BoneSetRun> runs = RunsOf(table[c.type]);
        ASSERT_EQ(c.runs.size(), runs.size());
        for (size_t i = 0; i < runs.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.runs[i].weight, runs[i].weight);
            EXPECT_EQ(c.runs[i].firstBone, runs[i].firstBone);
            EXPECT_EQ(c.runs[i].lastBone, runs[i].lastBone);
        }
    }
    EXPECT_EQ(4u, GetAt<uint16>(object, 24)) << "the largest run count";
#if KIV_DEVELOPMENT
    EXPECT_EQ(5u, test::CountObjectBlocks()) << "the record, the table and three run lists";
#endif
    EXPECT_NE(std::string::npos, trace.Text().find("Error: object crate has two bonesets with the same type."));
    EXPECT_NE(std::string::npos, trace.Text().find("bone set 3 has type 9"));
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
    Resolve::ReleaseHandle(o);
    EXPECT_EQ(nullptr, Object(700));
}

// Regression: a first model of more than 256 bones lost all its bone sets.
TEST_F(ObjectSectionBoneSetTest, BonesNoRangeCanNameWeighNothing)
{
    test::TestAnimationInfo info(1, {});
    AnimationGlobalInfo::SetInstance(&info);
    const ObjectImage image = MakeBoneSetObject("giant", 300, {{0, {{0.5f, 250, 255}}}});
    test::ScopedAssertRecorder asserts;
    ResolveObject* o = LoadObjects("giant", {{&image, 705}});
    ASSERT_NE(nullptr, Object(705));
    EXPECT_EQ(0u, asserts.Count());
    const BoneSetRun* const* table = reinterpret_cast<const BoneSetRun* const*>(PtrAt(Object(705), 20));
    ASSERT_NE(nullptr, table);
    const std::vector<BoneSetRun> runs = RunsOf(table[0]);
    const BoneSetRun expected[] = {{0.0f, 0, 249}, {0.5f, 250, 255}, {0.0f, 256, 299}, {0.0f, 0xFFFF, 0xFFFF}};
    ASSERT_EQ(4u, runs.size());
    for (uint32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].weight, runs[i].weight);
        EXPECT_EQ(expected[i].firstBone, runs[i].firstBone);
        EXPECT_EQ(expected[i].lastBone, runs[i].lastBone);
    }
    EXPECT_EQ(3u, GetAt<uint16>(Object(705), 24));
    Resolve::ReleaseHandle(o);
}

TEST_F(ObjectSectionBoneSetTest, RemapTableIsFilledByTheFirstObjectAfterTheAnimationInformation)
{
    const ObjectImage early = MakeBoneSetObject("early", 4, {{0, {{1.0f, 0, 1}}}});
    const ObjectImage first = MakeBoneSetObject("first", 4, {});
    const ObjectImage later = MakeBoneSetObject("later", 4, {{1, {{1.0f, 0, 1}}}});
    test::ScopedTraceCapture trace;
    std::vector<ResolveObject*> files;
    {
        // Bone sets before the animation information: reported, no run lists.
        test::ScopedAssertRecorder asserts;
        files.push_back(LoadObjects("early", {{&early, 710}}));
        EXPECT_NE(std::string::npos, trace.Text().find("before the globalAnimInfo is loaded"));
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("before the globalAnimInfo is loaded"));
#endif
        EXPECT_EQ(nullptr, PtrAt(Object(710), 20));
        EXPECT_FALSE(ObjectSection::IsBoneSetRemapFilled());
    }

    test::TestAnimationInfo info(3, {{4, 2}, {0, 1}, {12, 5}});
    AnimationGlobalInfo::SetInstance(&info);
    trace.Clear();
    {
        // The map goes to its own channel, off unless switched on.
        TraceLog* boneSetLog = nullptr;
        for (int i = 0; i < TraceLog::kMaxCount && !boneSetLog; ++i)
        {
            TraceLog* log = TraceLog::Get(i);
            if (log && log->GetName() && std::string(log->GetName()) == "BoneSet")
                boneSetLog = log;
        }
        ASSERT_NE(nullptr, boneSetLog);
        boneSetLog->SetEnabled(TraceLog::kOn);
        test::ScopedAssertRecorder asserts;
        files.push_back(LoadObjects("first", {{&first, 711}}));
        EXPECT_EQ(0u, asserts.Count());
        boneSetLog->SetEnabled(TraceLog::kOff);
    }
    ASSERT_TRUE(ObjectSection::IsBoneSetRemapFilled());
    EXPECT_EQ(3u, ObjectSection::GetRemappedBoneSetCount());
    const int16 expected[ObjectSection::kBoneSet_Count] = {1, -1, -1, -1, 2, -1, -1, -1, -1, -1, -1};
    for (uint32 i = 0; i < ObjectSection::kBoneSet_Count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], ObjectSection::GetBoneSetRemap()[i]);
    }
    const std::string log = trace.Text();
    EXPECT_NE(std::string::npos, log.find("kBoneSet_Count 11, listCount 3\n"));
    EXPECT_NE(std::string::npos, log.find("Map (0) mapArray[4] = 2\n"));
    EXPECT_NE(std::string::npos, log.find("Map (1) mapArray[0] = 1\n"));
    EXPECT_NE(std::string::npos, log.find("Map (2) mapArray[12] = 5\n"));

    // Another information later changes nothing.
    test::TestAnimationInfo other(5, {{1, 7}});
    AnimationGlobalInfo::SetInstance(&other);
    trace.Clear();
    files.push_back(LoadObjects("later", {{&later, 712}}));
    EXPECT_EQ(std::string::npos, trace.Text().find("kBoneSet_Count"));
    EXPECT_EQ(-1, ObjectSection::GetBoneSetRemap()[1]);
    EXPECT_EQ(3u, ObjectSection::GetRemappedBoneSetCount());
    EXPECT_NE(nullptr, PtrAt(Object(712), 20)) << "run lists still follow the information in use";
    for (ResolveObject*& f : files)
        Resolve::ReleaseHandle(f);
}

TEST_F(ObjectSectionBoneSetTest, DamagedBoneSetsAreSkipped)
{
    test::TestAnimationInfo info(4, {});
    AnimationGlobalInfo::SetInstance(&info);
    struct Case
    {
        const char* what;
        void (*damage)(ObjectImage&);
        const char* report;
    } kCases[] = {
        {"entries misaligned", [](ObjectImage& i) { i.Point(i.Design(164), kFirstSet + 2); },
         "bone sets are misaligned or run past"},
        {"count beyond the section", [](ObjectImage& i) { i.PutDesign<uint32>(160, 0x10000000); },
         "bone sets are misaligned or run past"},
        {"range count beyond the section",
         [](ObjectImage& i) { i.Put<uint32>(kFirstSet + 4, 5000); },
         "ranges of bone set 0 are misaligned or run past"},
        {"too many bones", [](ObjectImage& i) { i.Put<uint32>(kFirstModel + 4, 0x10000); }, "has 65536 bones"},
    };
    uint32 id = 720;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ObjectImage image = MakeBoneSetObject("hurt", 8, {{0, {{1.0f, 0, 3}}}});
        c.damage(image);
        test::ScopedTraceCapture trace;
        test::ScopedAssertRecorder asserts;
        ResolveObject* o = LoadObjects(std::string("hurt") + std::to_string(id), {{&image, id}});
        ASSERT_NE(nullptr, Object(id));
        EXPECT_NE(std::string::npos, trace.Text().find(c.report)) << trace.Text();
#if KIV_DEVELOPMENT
        EXPECT_EQ(1u, asserts.Count());
#endif
        const BoneSetRun* const* table = reinterpret_cast<const BoneSetRun* const*>(PtrAt(Object(id), 20));
        EXPECT_TRUE(table == nullptr || table[0] == nullptr);
        EXPECT_EQ(0u, GetAt<uint16>(Object(id), 24));
        Resolve::ReleaseHandle(o);
        ++id;
    }
}
} // namespace
} // namespace kiv
