#include "WorldFixture.h"

#include "kivWorld/IntroLookup.h"
#include "kivWorld/scene/CellGroupUserData.h"
#include "kivScene/ScenePortal.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/UnitDataCheck.h"
#include "kivWorld/unit/WorldData.h"

#include "kivObjects/Intro.h"
#include "kivObjects/StreamComponent.h"
#include "kivSave/SavedBlock.h"
#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using test::WorldFixture;

class StreamLoadTest : public WorldFixture
{
};

std::vector<std::string> InitSteps(const std::string& trace, const std::string& unit)
{
    std::vector<std::string> steps;
    const std::string key = "InitUnit " + unit + ": ";
    for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1))
    {
        const size_t end = trace.find('\n', at);
        steps.push_back(trace.substr(at + key.size(), end - at - key.size()));
    }
    return steps;
}
} // namespace

TEST_F(StreamLoadTest, LevelLoadLoadsTheMainUnitAndJoinsItsNeighbourOnce)
{
    TwoUnitLevel();
    test::ScopedTraceCapture trace;
    StreamInitLog().SetEnabled(TraceLog::kOn);
    StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(0, a->StreamUnitID);
    EXPECT_EQ(0, StreamFocus::GetInstance().m_currentUnitId);
    EXPECT_STREQ("a", STREAM_GetCurrentLevelName());

    // b was requested by a's portal and arrives later.
    StreamUnit* b = StreamUnit::FindByName("b");
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(WaitLoaded("b"));
    EXPECT_EQ(1, b->StreamUnitID);
    StreamInitLog().SetEnabled(TraceLog::kOff);

    // Joined both ways, and b moved so that the two portals meet.
    EXPECT_EQ(b, a->level->terrain->streamPortals[0].destination);
    EXPECT_EQ(a, b->level->terrain->streamPortals[0].destination);
    EXPECT_FLOAT_EQ(100.0f, b->level->terrain->streamPortals[0].position.x);
    EXPECT_FLOAT_EQ(100.0f, b->GetTranslation().x);
    EXPECT_FLOAT_EQ(100.0f, b->level->worldData->m_ppIntros[0]->position[0]);
    EXPECT_EQ(0u, SceneLayer::GetNumPendingBindings());
    ASSERT_EQ(1u, b->pCellGroupUserData->m_portals.size());
    ASSERT_NE(nullptr, b->pCellGroupUserData->m_portals[0]);
    EXPECT_TRUE(b->pCellGroupUserData->m_portals[0]->IsOpen());
    EXPECT_NE(nullptr, b->pCellGroupUserData->m_portals[0]->GetTarget());

    // Exactly one request for b: a second level load of "a" asks for nothing.
    uint32 present = 0;
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        present += StreamUnit::Table()[s].IsPresent() ? 1u : 0u;
    EXPECT_EQ(2u, present);
    EXPECT_EQ(a, STREAM_LevelLoadAndInit("a", false));

    // The 27 initialisation steps, in order, for each unit.
    for (const char* unit : {"a", "b"})
    {
        SCOPED_TRACE(unit);
        const std::vector<std::string> steps = InitSteps(trace.Text(), unit);
        ASSERT_EQ(27u, steps.size());
        for (uint32 i = 0; i < steps.size(); ++i)
            EXPECT_EQ(std::to_string(i + 1), steps[i].substr(0, steps[i].find(' '))) << steps[i];
    }
    EXPECT_NE(std::string::npos, trace.Text().find("Loaded unit: a"));
}

TEST_F(StreamLoadTest, TheMainUnitsIntrosBecomeInstancesOfItsUnit)
{
    TwoUnitLevel(3, 2);
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 3 && CountInstancesInUnit(1) == 2; }));
    StreamUnit* a = StreamUnit::FindByName("a");
    EXPECT_FALSE(a->used & StreamUnit::kIntrosPending);
    for (uint32 i = 0; i < 3; ++i)
    {
        Instance* instance = InstanceManager::Get().FindByIntroUniqueID(1000 + i);
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(0, instance->GetStreamComponent()->m_introUnit);
        EXPECT_FLOAT_EQ(10.0f * float(i), instance->position.x);
        EXPECT_TRUE(a->level->worldData->m_ppIntros[i]->IsIntroduced());
    }
    // b's instances were born where b now lies.
    Instance* inB = InstanceManager::Get().FindByIntroUniqueID(2001);
    ASSERT_NE(nullptr, inB);
    EXPECT_FLOAT_EQ(110.0f, inB->position.x);
    EXPECT_TRUE(STREAM_AreAllStreamsLoadedAndIntrosReady(true));
}

TEST_F(StreamLoadTest, MovingTheFocusAwayDumpsTheUnitAndRemovesItsInstances)
{
    // a - b - c: with the focus in c, a is neither focused nor a neighbour.
    WriteUnitList({"a", "b", "c"});
    content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
    a.intros.push_back(CrateIntro(1000, 1.0f, 1.0f));
    a.intros.push_back(CrateIntro(1001, 2.0f, 1.0f));
    WriteUnit(a);
    WriteUnit(ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}, {2, "c", 21, 30, 100.0f}}));
    WriteUnit(ChainUnit("c", 2, {{1, "b", 30, 21, 0.0f}}));
    STREAM_Init(true);
    StreamUnit* unitA = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, unitA);
    ASSERT_TRUE(WaitLoaded("b"));
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 2; }));

    FocusFrame(1); // into b: c comes, a stays as b's neighbour
    ASSERT_TRUE(WaitLoaded("c"));
    EXPECT_TRUE(unitA->IsLoaded());
    FocusFrame(2); // into c: a goes
    EXPECT_EQ(nullptr, StreamUnit::FindByName("a"));
    EXPECT_EQ(0u, unitA->GetState());
    EXPECT_EQ(0u, CountInstancesInUnit(0));
    EXPECT_EQ(nullptr, InstanceManager::Get().FindByIntroUniqueID(1000));
    EXPECT_NE(nullptr, StreamUnit::FindLoaded(1));
    EXPECT_NE(nullptr, StreamUnit::FindLoaded(2));
}

TEST_F(StreamLoadTest, AUnitOfAnotherDataVersionIsRefusedAndTheGameGoesOn)
{
    WriteUnitList({"a", "b", "old"});
    content::UnitDesc old = ChainUnit("old", 2, {});
    old.version = 0x4C204BD;
    WriteUnit(old);
    TwoUnitLevel();
    test::ScopedTraceCapture trace;
    StreamLog().SetEnabled(TraceLog::kOn);
    EXPECT_EQ(nullptr, STREAM_LevelLoadAndInit("old", false));
    StreamLog().SetEnabled(TraceLog::kInherit);
    EXPECT_NE(std::string::npos, trace.Text().find("Make sure you have the latest code and latest tools."));
    EXPECT_NE(std::string::npos, trace.Text().find("Wrong version number (4C204BD)"));
    EXPECT_EQ(nullptr, StreamUnit::FindByName("old"));
    StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->IsLoaded());
}

TEST_F(StreamLoadTest, WaitsEndWhenAFileIsMissingOrTheProgramQuits)
{
    TwoUnitLevel();
    // No hang on a missing file: the failed load ends the wait.
    EXPECT_EQ(nullptr, STREAM_LevelLoadAndInit("nowhere", false));
    EXPECT_EQ(nullptr, StreamUnit::FindByName("nowhere"));

    // Quitting ends it too.
    STREAM_SetQuitQuery([] { return true; });
    StreamUnit* a = STREAM_LoadLevel("a", nullptr, nullptr);
    ASSERT_NE(nullptr, a);
    if (a->GetState() == StreamUnit::kLoading)
    {
        EXPECT_FALSE(STREAM_WaitForUnit(a));
    }
    STREAM_SetQuitQuery(nullptr);
    EXPECT_TRUE(STREAM_WaitForUnit(a));
}

// Regression: a unit whose file another file had loaded first waited for ever
// for a call the loader never makes to a sharer of a loaded file.
TEST_F(StreamLoadTest, AUnitWhoseFileIsAlreadyInForAnotherFileIsRefused)
{
    TwoUnitLevel();
    content::DrmBuilder holder;
    holder.AddLoadFirst("a");
    holder.AddSection("s", {content::kUnitSectionType, 900, 1}, content::Bytes(16, 0));
    ResolveObject* held = Resolve::Load(Write("holder", holder.Build()).c_str());
    Resolve::WaitForLoad(held);
    test::ScopedTraceCapture trace;
    StreamLog().SetEnabled(TraceLog::kOn);
    EXPECT_EQ(nullptr, STREAM_LevelLoadAndInit("a", false));
    StreamLog().SetEnabled(TraceLog::kInherit);
    EXPECT_NE(std::string::npos, trace.Text().find("Unit a refused: its file was already loaded for another file"));
    Resolve::ReleaseHandle(held);
    STREAM_ClearLastLevelName();
    StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->IsLoaded());
}

TEST_F(StreamLoadTest, APortalWithoutItsCounterpartRefusesTheStreamedUnit)
{
    WriteUnitList({"a", "b"});
    WriteUnit(ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}}));
    // b leads back to a signal a does not have.
    WriteUnit(ChainUnit("b", 1, {{0, "a", 20, 99, 0.0f}}));
    STREAM_Init(true);
    test::ScopedTraceCapture trace;
    StreamLog().SetEnabled(TraceLog::kOn);
    StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, a);
    ASSERT_TRUE(Frames([] {
        StreamUnit* b = StreamUnit::FindByName("b");
        return !b || !b->IsPresent();
    }));
    StreamLog().SetEnabled(TraceLog::kInherit);
    EXPECT_NE(std::string::npos, trace.Text().find("Unit b refused: Can't find signal 99 in unit a"));
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_EQ(nullptr, a->level->terrain->streamPortals[0].destination);
}

TEST_F(StreamLoadTest, DamagedUnitDataIsRefusedWhole)
{
    struct Case
    {
        const char* what;
        void (*damage)(content::UnitImage& image);
    };
    static const Case kCases[] = {
        {"terrain group count above 400",
         [](content::UnitImage& i) { std::memcpy(i.bytes.data() + i.terrain + 8, "\x91\x01\x00\x00", 4); }},
        {"portal naming a streaming signal it does not have",
         [](content::UnitImage& i) { i.bytes[i.portals + 134] = 9; }},
        {"portal name without an end", [](content::UnitImage& i) { std::memset(i.bytes.data() + i.portals, 'x', 128); }},
        {"intro count past the file",
         [](content::UnitImage& i) { std::memcpy(i.bytes.data() + i.worldData + 20, "\x00\x10\x00\x00", 4); }},
        {"128 stream layers",
         [](content::UnitImage& i) { std::memcpy(i.bytes.data() + i.unitData + 3468, "\x80\x00\x00\x00", 4); }},
        // Regression: records off a boundary of their alignment were read in place.
        {"unit data off a word boundary",
         [](content::UnitImage& i) {
             for (auto& pointer : i.pointers)
                 if (pointer.first == i.level + 44)
                     pointer.second += 1;
         }},
        {"unit data pointer left unrelocated",
         [](content::UnitImage& i) {
             for (auto it = i.pointers.begin(); it != i.pointers.end(); ++it)
                 if (it->first == i.level + 44)
                 {
                     i.pointers.erase(it);
                     break;
                 }
         }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        content::UnitDesc d = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
        d.intros.push_back(CrateIntro(1000, 0.0f, 0.0f));
        content::UnitImage image = content::UnitSectionImage(d);
        c.damage(image);
        Write("a", content::UnitDrmFromImage(image, 100));
        WriteUnitList({"a", "b"});
        STREAM_FreeUnitList();
        STREAM_Init(true);
        EXPECT_EQ(nullptr, STREAM_LevelLoadAndInit("a", false));
        EXPECT_EQ(nullptr, StreamUnit::FindByName("a"));
        STREAM_Shutdown();
    }
}

TEST_F(StreamLoadTest, UnitListLookupsAndDamagedLists)
{
    WriteUnitList({"levels\\cave", "Bridge"});
    STREAM_Init(true);
    EXPECT_EQ(0, UnitList::FindIndex("LEVELS_Cave"));
    EXPECT_EQ(1, UnitList::FindIndex("bridge"));
    EXPECT_EQ(-1, UnitList::FindIndex("levels_cav"));
    EXPECT_STREQ("levels\\cave", UnitList::FindName("levels_cave"));
    EXPECT_STREQ("", UnitList::GetName(7));
    EXPECT_EQ(nullptr, UnitList::GetNameByIndex(-1));

    // A count beyond the file is refused whole; a name without an end reads empty.
    content::Bytes list = content::UnitList({"a"}, 50);
    Write("objlist.dat", list);
    STREAM_FreeUnitList();
    STREAM_Init(true);
    EXPECT_EQ(0u, UnitList::GetCount());
    list = content::UnitList({std::string(132, 'q'), "b"});
    Write("objlist.dat", list);
    STREAM_FreeUnitList();
    STREAM_Init(true);
    EXPECT_EQ(2u, UnitList::GetCount());
    EXPECT_STREQ("", UnitList::GetName(0));
    EXPECT_EQ(1, UnitList::FindIndex("b"));
}

TEST_F(StreamLoadTest, UnitLoadStateListsThePresentUnits)
{
    TwoUnitLevel();
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
    // b is still loading now.
    ASSERT_EQ(uint32(StreamUnit::kLoading), StreamUnit::FindByName("b")->GetState());
    EXPECT_EQ(16u + 2 * 136, StreamUnit::GetUnitLoadStateSize());
    std::vector<uint8> block(StreamUnit::GetUnitLoadStateSize());
    StreamUnit::WriteUnitLoadState(block.data(), 0);
    const SavedUnitLoadStateBlock* b = reinterpret_cast<const SavedUnitLoadStateBlock*>(block.data());
    EXPECT_EQ(2u, b->count);
    EXPECT_STREQ("a", b->Entries()[0].name);
    EXPECT_EQ(0, b->Entries()[0].loading);
    EXPECT_STREQ("b", b->Entries()[1].name);
    EXPECT_EQ(1, b->Entries()[1].loading);
}
} // namespace kiv

namespace kiv
{
namespace
{
// A large unit's intros were all queued in one frame, however long that took,
// before any budget was looked at.
TEST_F(StreamLoadTest, ALargeUnitsIntrosAreQueuedOverFramesWithinTheBudget)
{
    WriteUnitList({"a", "b"});
    content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
    for (uint32 i = 0; i < 400; ++i)
        a.intros.push_back(CrateIntro(1000 + i, float(i % 20), float(i / 20)));
    WriteUnit(a);
    WriteUnit(ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}}));
    STREAM_Init(true);
    StreamUnit* unit = STREAM_LevelLoadAndInit("a", false);
    ASSERT_NE(nullptr, unit);
    ASSERT_TRUE(unit->used & StreamUnit::kIntrosPending);
    uint32 frames = 0;
    while ((unit->used & StreamUnit::kIntrosPending) && frames < 1000)
    {
        STREAM_PollLoadQueue();
        STREAM_ProcessIntroductions(1); // one microsecond: about one intro a frame
        ++frames;
    }
    EXPECT_GT(frames, 1u) << "the queueing pass was split over frames";
    EXPECT_FALSE(unit->used & StreamUnit::kIntrosPending);
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 400; }));
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
class IntroFindTest : public test::WorldFixture
{
};

TEST_F(IntroFindTest, IntrosAreFoundInLoadedUnitsOnly)
{
    TwoUnitLevel(3, 2);
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
    ASSERT_TRUE(WaitLoaded("b"));
    StreamUnit* a = StreamUnit::FindByName("a");
    StreamUnit* b = StreamUnit::FindByName("b");
    ASSERT_TRUE(a && b);
    int32 unitId = -1;
    Intro* intro = IntroFind::FindIntro(2001, &unitId);
    ASSERT_NE(nullptr, intro);
    EXPECT_EQ(2001u, intro->uniqueId);
    EXPECT_EQ(1, unitId);
    EXPECT_EQ(intro, IntroFind::FindIntroInUnit(1, 2001));
    EXPECT_EQ(intro, IntroFind::FindIntroBrutoForce(b->level, 2001));
    EXPECT_EQ(nullptr, IntroFind::FindIntroInUnit(0, 2001));
    EXPECT_EQ(nullptr, IntroFind::FindIntro(4242, &unitId));
    EXPECT_EQ(0, unitId);
    EXPECT_EQ(nullptr, IntroFind::FindIntroInLevel(nullptr, 1000));
    Intro* first = IntroFind::FindIntroByObject(a->level, test::kCrateObject, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1000u, first->uniqueId);
    EXPECT_EQ(nullptr, IntroFind::FindIntroByObject(a->level, test::kCrateObject + 1, 0));
    // The units carry no placed records of intros.
    EXPECT_EQ(nullptr, IntroFind::FindIntroRecordInAnyUnit(9999));
}
TEST_F(IntroFindTest, LiveEditsMoveAndTurnTheIntrosInstances)
{
    TwoUnitLevel(3, 2);
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 3; }));
    Intro* intro = IntroFind::FindIntroInUnit(0, 1001);
    ASSERT_NE(nullptr, intro);
    Instance* instance = InstanceManager::Get().FindByIntroUniqueID(1001);
    ASSERT_NE(nullptr, instance);

    intro->rotation[2] = 1.5f;
    IntroEdit::IntroUpdate(1, 0, IntroEdit::kDataTypeIntro, IntroEdit::kFieldRotation, intro);
    EXPECT_EQ(1.5f, instance->rotation.z);

    intro->position[0] = 42.0f; // unit a has no translation
    IntroEdit::IntroUpdate(1, 0, IntroEdit::kDataTypeIntro, IntroEdit::kFieldPosition, intro);
    EXPECT_EQ(42.0f, instance->position.x);

    // Other data types, and the intro a list edit deletes, are left alone.
    intro->position[0] = 7.0f;
    IntroEdit::IntroUpdate(1, 0, 2, IntroEdit::kFieldPosition, intro);
    IntroEdit::SetDeletedIntro(intro);
    IntroEdit::IntroUpdate(1, 0, IntroEdit::kDataTypeIntro, IntroEdit::kFieldPosition, intro);
    IntroEdit::SetDeletedIntro(nullptr);
    EXPECT_EQ(42.0f, instance->position.x);

    // Object id 0 is reported once on the intro and touches no instance.
    const uint16 objectId = intro->objectId;
    intro->objectId = 0;
    IntroEdit::IntroUpdate(1, 0, IntroEdit::kDataTypeIntro, IntroEdit::kFieldPosition, intro);
    EXPECT_TRUE(intro->flagsC & Intro::kC_BadObject);
    EXPECT_EQ(42.0f, instance->position.x);
    intro->objectId = objectId;
}
} // namespace
} // namespace kiv
