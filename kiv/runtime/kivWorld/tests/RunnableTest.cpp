#include "WorldFixture.h"

#include "kivWorld/RunnableManager.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"

#include "testsupport/AssertRecorder.h"

#include <filesystem>

namespace kiv
{
namespace
{
using test::WorldFixture;

struct RecordedValue
{
    uint16 symbol;
    uint32 category;
    uint32 owner;
    int32 type;
    uint32 bits;
    bool operator==(const RecordedValue& o) const
    {
        return symbol == o.symbol && category == o.category && owner == o.owner && type == o.type && bits == o.bits;
    }
};

struct ValueRecorder : IPersistentValueStore
{
    std::vector<RecordedValue> values;
    void SetValue(uint16 symbol, uint32 category, uint32 owner, ValueType type, uint32 bits) override
    {
        values.push_back({symbol, category, owner, int32(type), bits});
    }
};

uint16 NextVariant(uint16 id)
{
    return uint16(id + 100);
}

class RunnableTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        RunnableManager::CreateInstance();
        RunnableManager::SetPersistentValueStore(&m_values);
        std::error_code ec;
        std::filesystem::create_directories(m_dir + "/Design/Runnables", ec);
    }
    void TearDown() override
    {
        RunnableManager::SetPersistentValueStore(nullptr);
        RunnableManager::SetChapterReplay(false, nullptr);
        RunnableManager::DestroyInstance();
        WorldFixture::TearDown();
    }
    void WriteRunnable(const std::string& name, const content::RunnableDesc& d)
    {
        Write("Design/Runnables/" + name + ".drm", content::RunnableDrm(d, 300));
    }
    static content::RunnableDesc::Value Value(uint16 symbol, int32 type, uint32 bits, uint32 owner = 0)
    {
        content::RunnableDesc::Value v;
        v.symbol = symbol;
        v.type = type;
        v.bits = bits;
        v.owner = owner;
        return v;
    }
    RunnableManager& Manager() { return *RunnableManager::GetInstance(); }
    ValueRecorder m_values;
};

TEST_F(RunnableTest, NamesFollowSetAndRestore)
{
    RunnableManager& m = Manager();
    m.SetRunnable("");
    EXPECT_STREQ("", m.GetPreviousName()); // an empty current name leaves the previous one
    m.SetRunnable("first");
    m.SetRunnable("");
    EXPECT_STREQ("", m.GetCurrentName());
    EXPECT_STREQ("first", m.GetPreviousName());
    m.RestorePreviousRunnable();
    EXPECT_STREQ("first", m.GetCurrentName());
    EXPECT_STREQ("first", m.GetPreviousName());
}

TEST_F(RunnableTest, WithoutARunnableTheUnitKeepsItsOwnState)
{
    TwoUnitLevel(2, 0);
    StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("", Manager().GetUnitName());
    EXPECT_EQ(nullptr, Manager().GetData());
    const WorldStateRecord& w = a->level->unitData->worldState;
    EXPECT_EQ(w.defaultObjects, w.currentObjects);
    EXPECT_EQ(w.defaultPersistent, w.currentPersistent);
}

TEST_F(RunnableTest, TheRunnableSetsListsCheckpointAndValuesOfItsUnit)
{
    content::RunnableDesc d;
    d.unitId = 0;
    d.unitName = "a";
    d.checkpoint = 1001;
    d.objectList = true;
    d.objects = {5};
    d.objectIds = {{7, 0, 9}};
    d.listGlobalValues = {Value(2, 1, 42)};
    d.persistentData = true;
    d.globalValues = {Value(3, 0, 0x101), Value(4, 3, 1), Value(5, 2, 0x40200000)};
    d.instanceValues = {Value(6, 1, uint32(-4), 1000)};
    WriteRunnable("start", d);
    TwoUnitLevel(3, 0);
    RunnableManager::SetChapterReplay(true, &NextVariant);
    Manager().SetRunnable("start");
    test::ScopedAssertRecorder asserts;
    StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, Manager().GetData());
    EXPECT_STREQ("a", Manager().GetUnitName());
    const WorldStateRecord& w = a->level->unitData->worldState;
    EXPECT_EQ(Manager().GetData()->objects, w.currentObjects);
    EXPECT_NE(w.defaultObjects, w.currentObjects);
    EXPECT_EQ(Manager().GetData()->persistent, w.currentPersistent);
    EXPECT_EQ(1, w.startingCheckpoint);
    // The profile's variants replaced the non-zero ids.
    const uint8* ids = static_cast<const uint8*>(w.currentObjects->objects[0].idList);
    const uint16* array;
    std::memcpy(&array, ids + 8, sizeof(array));
    EXPECT_EQ(107u, array[0]);
    EXPECT_EQ(0u, array[1]);
    EXPECT_EQ(109u, array[2]);
    // The list's values, then the set's; the entry of type 3 is reported and skipped.
    const std::vector<RecordedValue> expected = {{2, 4, 0, 1, 42},
                                                 {3, 4, 0, 0, 0x01},
                                                 {5, 4, 0, 2, 0x40200000},
                                                 {6, 5, 1000, 1, uint32(-4)}};
    EXPECT_EQ(expected, m_values.values);
    EXPECT_ASSERTED(asserts, "PersistentDataManager - 3 is an unknown type!");
}

TEST_F(RunnableTest, AnotherUnitOrAMissingCheckpointIsReported)
{
    content::RunnableDesc other;
    other.unitId = 1;
    other.unitName = "b";
    other.checkpoint = 2000;
    WriteRunnable("other", other);
    content::RunnableDesc missing;
    missing.unitId = 0;
    missing.unitName = "a";
    missing.checkpoint = 4242;
    WriteRunnable("missing", missing);
    TwoUnitLevel(2, 1);
    {
        Manager().SetRunnable("other");
        test::ScopedAssertRecorder asserts;
        StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
        ASSERT_NE(nullptr, a);
        EXPECT_ASSERTED(asserts, "does not match the current unit!");
        EXPECT_EQ(-1, a->level->unitData->worldState.startingCheckpoint);
    }
    STREAM_DumpAllUnits(-1, false);
    STREAM_FreeDumpedUnits();
    STREAM_ClearLastLevelName();
    {
        Manager().SetRunnable("missing");
        test::ScopedAssertRecorder asserts;
        StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
        ASSERT_NE(nullptr, a);
        EXPECT_ASSERTED(asserts, "The starting checkpoint set in the .runnable (missing) does not exist");
        EXPECT_EQ(-1, a->level->unitData->worldState.startingCheckpoint);
    }
}

TEST_F(RunnableTest, ARunnableFileThatDoesNotHoldTogetherIsRefused)
{
    // The object list declares far more entries than the file holds.
    content::RunnableDesc d;
    d.unitName = "a";
    d.objectList = true;
    d.objects = {5};
    d.declaredObjectCount = 0x10000000;
    WriteRunnable("broken", d);
    Manager().SetRunnable("broken");
    test::ScopedTraceCapture trace;
    Manager().LoadRunnable();
    EXPECT_EQ(nullptr, Manager().GetData());
    EXPECT_NE(std::string::npos, trace.Text().find("Runnable broken refused: the world-state object list"));
    // A name without a file loads nothing.
    Manager().SetRunnable("absent");
    Manager().LoadRunnable();
    EXPECT_EQ(nullptr, Manager().GetData());
    EXPECT_STREQ("", Manager().GetUnitName());
}
// Regression: a relocated list pointer at an odd address was read in place
// (misaligned), and chapter replay rewrote ids laid over the list's own
// pointers, which the checks had passed.
TEST_F(RunnableTest, AListOutOfAlignmentOrIdsOverItsRecordsAreRefused)
{
    struct Case
    {
        const char* name;
        uint32 listAt;   // where the record's list pointer leads
        uint32 idsAt;    // where the one id list's array lies
        const char* reason;
    } kCases[] = {
        {"list at an odd address", 58, 140, "the world-state object list is not inside the file"},
        {"ids over the list's entry", 64, 104, "id list 0 overlaps the runnable's records"},
        {"ids over the record", 64, 8, "id list 0 overlaps the runnable's records"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Record at 0, name at 48, list (one entry at 104, its id-list head
        // at 120, two ids) at `listAt`.
        // An odd list is empty: its place alone must refuse it.
        const bool aligned = c.listAt % 4 == 0;
        content::Bytes data(160, 0);
        data[48] = 'a';
        const uint32 one = 1, two = 2;
        if (aligned)
            std::memcpy(&data[c.listAt + 4], &one, 4);
        data[104] = 5;
        std::memcpy(&data[120 + 12], &two, 4);
        content::DrmBuilder b;
        b.AddSection("runnable", {content::kUnitSectionType, 300, 1}, data);
        b.AddPointer("runnable", 4, "runnable", 48);
        b.AddPointer("runnable", 12, "runnable", c.listAt);
        if (aligned)
            b.AddPointer("runnable", c.listAt, "runnable", 104);
        b.AddPointer("runnable", 112, "runnable", 120);
        b.AddPointer("runnable", 128, "runnable", c.idsAt);
        b.SetPrimary("runnable");
        Write("Design/Runnables/odd.drm", b.Build());
        Manager().SetRunnable("odd");
        test::ScopedTraceCapture trace;
        Manager().LoadRunnable();
        EXPECT_EQ(nullptr, Manager().GetData());
        EXPECT_NE(std::string::npos, trace.Text().find(std::string("Runnable odd refused: ") + c.reason))
            << trace.Text();
    }
}
} // namespace
} // namespace kiv
