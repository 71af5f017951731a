#include "WorldFixture.h"

#include "kivWorld/CrossReference.h"
#include "kivWorld/InstanceSave.h"
#include "kivWorld/SaveGame.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"
#include "kivObjects/Intro.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivSave/SaveGameStore.h"
#include "kivSave/SaveInfo.h"
#include "kivSave/SaveProgressData.h"
#include "kivSave/SavedBlock.h"
#include "testsupport/AssertRecorder.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace kiv
{
namespace
{
using test::WorldFixture;

const uint8* Bytes(const SaveInfo* info)
{
    return static_cast<const uint8*>(info->GetImage());
}

struct RecordingClient : ISaveGameClient
{
    uint64 playTime = 0;
    uint64 restoredPlayTime = 0;
    uint32 restores = 0;
    uint32 retroApplied = 0;
    int32 retroExperience = 0;
    uint64 GetPlayTimeMicroseconds() override { return playTime; }
    void SetPlayTimeMicroseconds(uint64 microseconds) override { restoredPlayTime = microseconds; }
    void OnRestore(const uint8* block, bool fromFile) override
    {
        KIV_UNUSED(block);
        KIV_UNUSED(fromFile);
        ++restores;
    }
    void ApplyRetroSave(const RetroSaveData& record) override
    {
        ++retroApplied;
        retroExperience = record.experience;
    }
};

// Save files kept in memory, slot by slot.
struct MemoryStore : ISaveGameStore
{
    std::map<uint32, std::vector<uint8>> files;
    bool WriteGameSave(uint32 slot, const void* image, uint32 imageBytes, const SaveProgressData& progress) override
    {
        std::vector<uint8>& f = files[slot];
        f.assign(static_cast<const uint8*>(image), static_cast<const uint8*>(image) + imageBytes);
        const uint8* p = reinterpret_cast<const uint8*>(&progress);
        f.insert(f.end(), p, p + sizeof(progress));
        return true;
    }
    bool ReadGameSave(uint32 slot, void* image, uint32 imageBytes, SaveProgressData* progress) override
    {
        auto it = files.find(slot);
        if (it == files.end() || it->second.size() != imageBytes + sizeof(SaveProgressData))
            return false;
        std::memcpy(image, it->second.data(), imageBytes);
        std::memcpy(progress, it->second.data() + imageBytes, sizeof(SaveProgressData));
        return true;
    }
    bool WriteProfile(const void*, uint32) override { return true; }
    bool ReadProfile(void*, uint32) override { return false; }
    State GetState() const override { return kIdle; }
    void Update() override {}
};

class SaveGameTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        SAVE_SetClient(&m_client);
        SAVE_Init();
    }
    void TearDown() override
    {
        ISaveGameStore::Set(nullptr);
        STREAM_Shutdown();
        SAVE_Shutdown();
        SAVE_SetClient(nullptr);
        CrossReferenceHelper::ClearCrossReferences();
        InstanceMaster::SetEnabled(false);
        WorldFixture::TearDown();
    }

    Instance* Find(uint32 id) { return InstanceManager::Get().FindByIntroUniqueID(id); }

    void LoadWorld(uint32 inA, uint32 inB)
    {
        STREAM_ClearLastLevelName();
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", true));
        ASSERT_TRUE(WaitLoaded("b"));
        ASSERT_TRUE(Frames([&] { return CountInstancesInUnit(0) == inA && CountInstancesInUnit(1) == inB; }))
            << CountInstancesInUnit(0) << " " << CountInstancesInUnit(1);
    }
    // Everything goes; the saved game comes back; the level is loaded from it.
    void ReloadFromSave(uint32 inA, uint32 inB, bool fromFile = false)
    {
        STREAM_DumpAllUnits(-1, false);
        STREAM_FreeDumpedUnits();
        ASSERT_EQ(0u, InstanceManager::Get().GetCount());
        ASSERT_TRUE(SAVE_RestoreGame(fromFile, false));
        LoadWorld(inA, inB);
    }
    Instance* BirthCrate(int32 unitId, const Vector3& position, const Vector3& rotation)
    {
        Object* crate = ObjectManager::GetLoadedObject(test::kCrateObject);
        return crate ? InstanceMaster::BirthObject(nullptr, crate, unitId, position, rotation, nullptr) : nullptr;
    }
    static void Move(Instance* instance, const Vector3& position, const Vector3& rotation)
    {
        ASSERT_NE(nullptr, instance);
        instance->position = position;
        instance->rotation = rotation;
    }
    static void Kill(Instance* instance)
    {
        ASSERT_NE(nullptr, instance);
        Instance::Kill(instance);
        InstanceManager::Get().RemoveQueuedInstances();
    }
    // One line per live instance, by unique id.
    static std::vector<std::string> Table()
    {
        std::map<uint32, std::string> rows;
        InstanceManager& im = InstanceManager::Get();
        for (Instance* i = im.GetFirst(); i; i = im.GetNext(i))
        {
            const StreamComponent* sc = i->GetStreamComponent();
            const ObjectComponent* oc = i->GetObjectComponent();
            char row[256];
            std::snprintf(row, sizeof(row), "%x obj %u unit %d/%d at %g %g %g turned %g %g %g flags %x",
                          i->introUniqueID, objdata::ObjectIdOf(i->object), sc ? sc->m_currentUnit : -9,
                          sc ? sc->m_introUnit : -9, double(i->position.x), double(i->position.y),
                          double(i->position.z), double(i->rotation.x), double(i->rotation.y), double(i->rotation.z),
                          oc ? oc->m_flags & ObjectComponent::kFlag13 : 0u);
            rows[i->introUniqueID] = row;
        }
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.second);
        return out;
    }

    RecordingClient m_client;
};

class SaveGameBothBirthPaths : public SaveGameTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        SaveGameTest::SetUp();
        InstanceMaster::SetEnabled(GetParam());
    }
};

TEST_P(SaveGameBothBirthPaths, RestoreBringsBackEveryInstanceAsSaved)
{
    TwoUnitLevel(3, 2);
    LoadWorld(3, 2);
    Instance* born = BirthCrate(1, Vector3(150.0f, 7.0f, 0.0f, 0.0f), Vector3(0.0f, 0.25f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, born);
    EXPECT_EQ(uint32(GameSpecificBlock::kFirstRuntimeUniqueId), born->introUniqueID);
    Move(Find(1000), Vector3(1.0f, 2.0f, 3.0f, 0.0f), Vector3(0.5f, 0.0f, 0.0f, 0.0f));
    Find(1001)->GetObjectComponent()->m_flags |= ObjectComponent::kFlag13;
    Move(Find(2000), Vector3(105.0f, -5.0f, 4.0f, 0.0f), Vector3());
    Kill(Find(1002));
    const std::vector<std::string> saved = Table();
    ASSERT_EQ(5u, saved.size());
    SAVE_SaveGame(false, false);
    // The saved image holds every live instance; the live area keeps none.
    EXPECT_NE(nullptr, SAVE_GetSavedSaveInfo()->FindIntroInstanceBlock(1000));
    EXPECT_NE(nullptr, SAVE_GetSavedSaveInfo()->FindInstanceBlock(born->introUniqueID));
    EXPECT_EQ(nullptr, SAVE_GetCurrentSaveInfo()->FindIntroInstanceBlock(1000));
    EXPECT_TRUE(SAVE_GetSavedSaveInfo()->IsDead(1002));

    // Play on: more moves, a kill, a flag cleared, another birth.
    Move(Find(1000), Vector3(9.0f, 9.0f, 9.0f, 0.0f), Vector3());
    Find(1001)->GetObjectComponent()->m_flags &= ~uint32(ObjectComponent::kFlag13);
    Kill(Find(2001));
    ASSERT_NE(nullptr, BirthCrate(0, Vector3(), Vector3()));

    ReloadFromSave(2, 3);
    EXPECT_EQ(saved, Table());
    EXPECT_EQ(nullptr, Find(1002));
    // The blocks were used up by the births; the next runtime id follows the saved one.
    EXPECT_EQ(nullptr, SAVE_GetCurrentSaveInfo()->FindIntroInstanceBlock(1000));
    EXPECT_EQ(nullptr, SAVE_GetCurrentSaveInfo()->FindInstanceBlock(born->introUniqueID));
    EXPECT_EQ(uint32(GameSpecificBlock::kFirstRuntimeUniqueId) + 1, InstanceManager::Get().GetUniqueIdCounter());
    EXPECT_EQ(1u, m_client.restores);
}

TEST_P(SaveGameBothBirthPaths, AUnitThatGoesAndComesBackBringsItsInstancesBack)
{
    // a - b - c: with the focus in c, a goes (its instances saved); back in b, a returns.
    WriteUnitList({"a", "b", "c"});
    content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
    for (uint32 i = 0; i < 3; ++i)
        a.intros.push_back(CrateIntro(1000 + i, 10.0f * float(i), 1.0f));
    WriteUnit(a);
    WriteUnit(ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}, {2, "c", 21, 30, 100.0f}}));
    WriteUnit(ChainUnit("c", 2, {{1, "b", 30, 21, 0.0f}}));
    STREAM_Init(true);
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
    ASSERT_TRUE(WaitLoaded("b"));
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 3; }));

    Move(Find(1000), Vector3(4.0f, 5.0f, 6.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f, 0.0f));
    Kill(Find(1001));
    Instance* born = BirthCrate(0, Vector3(30.0f, 2.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 2.0f, 0.0f));
    ASSERT_NE(nullptr, born);
    const uint32 bornId = born->introUniqueID;
    const int32 crateReferences = ObjectManager::GetReferenceCount(ObjectManager::GetLoadedObject(test::kCrateObject));

    FocusFrame(1);
    ASSERT_TRUE(WaitLoaded("c"));
    FocusFrame(2);
    ASSERT_EQ(nullptr, StreamUnit::FindByName("a"));
    SaveInfo* info = SAVE_GetCurrentSaveInfo();
    EXPECT_NE(nullptr, info->FindIntroInstanceBlock(1000));
    EXPECT_NE(nullptr, info->FindIntroInstanceBlock(1002));
    EXPECT_NE(nullptr, info->FindInstanceBlock(bornId));
    EXPECT_TRUE(info->IsDead(1001));
    uint32 levelBlocks = 0;
    for (SavedBlock* b = info->First(); b; b = info->Next(b))
        levelBlocks += b->GetKind() == SAVED_ID_LEVEL && b->word4 == 0 ? 1u : 0u;
    EXPECT_EQ(1u, levelBlocks);

    FocusFrame(1);
    ASSERT_TRUE(WaitLoaded("a"));
    ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 3; }))
        << CountInstancesInUnit(0);
    // The waits for the crate's return gave their references back.
    EXPECT_EQ(0u, SavedIntroQueue::GetCount());
    EXPECT_EQ(crateReferences, ObjectManager::GetReferenceCount(ObjectManager::GetLoadedObject(test::kCrateObject)));
    StreamUnit* back = StreamUnit::FindLoaded(0);
    float origin[3];
    GetLevelOrigin(back->level, origin);
    Instance* moved = Find(1000);
    ASSERT_NE(nullptr, moved);
    EXPECT_FLOAT_EQ(origin[0] + 4.0f, moved->position.x);
    EXPECT_FLOAT_EQ(origin[1] + 5.0f, moved->position.y);
    EXPECT_FLOAT_EQ(1.0f, moved->rotation.y);
    EXPECT_EQ(nullptr, Find(1001));
    ASSERT_NE(nullptr, Find(1002));
    EXPECT_FLOAT_EQ(origin[0] + 20.0f, Find(1002)->position.x);
    Instance* again = Find(bornId);
    ASSERT_NE(nullptr, again);
    EXPECT_FLOAT_EQ(origin[0] + 30.0f, again->position.x);
    EXPECT_FLOAT_EQ(2.0f, again->rotation.z);
    EXPECT_EQ(0, again->GetStreamComponent()->m_currentUnit);
    EXPECT_EQ(nullptr, info->FindInstanceBlock(bornId));

    // A second trip leaves one level block of a, not two.
    FocusFrame(2);
    levelBlocks = 0;
    for (SavedBlock* b = info->First(); b; b = info->Next(b))
        levelBlocks += b->GetKind() == SAVED_ID_LEVEL && b->word4 == 0 ? 1u : 0u;
    EXPECT_EQ(1u, levelBlocks);
}

INSTANTIATE_TEST_SUITE_P(MasterOnAndOff, SaveGameBothBirthPaths, ::testing::Bool());

TEST_F(SaveGameTest, ADamagedSavedImageIsRefusedAndTheWorldStaysAsItIs)
{
    TwoUnitLevel(2, 1);
    LoadWorld(2, 1);
    SAVE_SaveGame(false, false);
    Kill(Find(1000));
    SaveInfo* current = SAVE_GetCurrentSaveInfo();
    const std::vector<uint8> before(Bytes(current), Bytes(current) + SaveInfo::kImageBytes);

    // The first block (the game-specific one) claims more than the area holds.
    SavedBlock* first = SAVE_GetSavedSaveInfo()->First();
    const uint32 header = first->header;
    first->SetHeader(first->GetKind(), SaveInfo::kBlockAreaBytes + 64);
    EXPECT_FALSE(SAVE_RestoreGame(false, false));
    EXPECT_EQ(0, std::memcmp(before.data(), Bytes(current), before.size()));
    EXPECT_EQ(0u, m_client.restores);
    EXPECT_EQ(nullptr, Find(1000));
    EXPECT_NE(nullptr, Find(1001));

    first->header = header;
    EXPECT_TRUE(SAVE_RestoreGame(false, false));
    EXPECT_FALSE(current->IsDead(1000));
}

TEST_F(SaveGameTest, ASaveFileIsCheckedWholeBeforeItReplacesTheSavedImage)
{
    MemoryStore store;
    ISaveGameStore::Set(&store);
    TwoUnitLevel(2, 1);
    LoadWorld(2, 1);
    m_client.playTime = 5000ull * 1000000ull; // more microseconds than 32 bits hold
    SAVE_SaveGame(false, false);
    ASSERT_TRUE(SAVE_WriteGameFile(1));
    EXPECT_FALSE(SAVE_LoadGameFile(2)); // no file

    // A save file with one block size beyond its image.
    store.files[3] = store.files[1];
    const uint32 firstBlock = uint32(reinterpret_cast<const uint8*>(SAVE_GetSavedSaveInfo()->First()) -
                                     Bytes(SAVE_GetSavedSaveInfo()));
    uint32 header;
    std::memcpy(&header, store.files[3].data() + firstBlock, 4);
    header = (header & 0xFFu) | (0xFFFFFFu << 8);
    std::memcpy(store.files[3].data() + firstBlock, &header, 4);
    Kill(Find(1000));
    SAVE_SaveGame(false, false);
    SaveInfo* saved = SAVE_GetSavedSaveInfo();
    const std::vector<uint8> good(Bytes(saved), Bytes(saved) + SaveInfo::kImageBytes);
    EXPECT_FALSE(SAVE_LoadGameFile(3));
    EXPECT_EQ(0, std::memcmp(good.data(), Bytes(saved), good.size()));

    // The good file replaces the image: 1000 lives again, and the play time comes back whole.
    ASSERT_TRUE(SAVE_LoadGameFile(1));
    EXPECT_FALSE(saved->IsDead(1000));
    ReloadFromSave(2, 1, true);
    EXPECT_NE(nullptr, Find(1000));
    EXPECT_EQ(5000ull * 1000000ull, m_client.restoredPlayTime);
}

TEST_F(SaveGameTest, ARetroSaveIsAppliedAgainAtEveryRestore)
{
    TwoUnitLevel(1, 1);
    LoadWorld(1, 1);
    SAVE_SaveGame(false, false);
    SAVE_GetSavedSaveInfo()->RetroSaveAddXP(50, 1);
    SAVE_RequestRetroSave();
    EXPECT_TRUE(SAVE_IsRetroSaveRequested());
    SAVE_Process();
    EXPECT_FALSE(SAVE_IsGameSaveRequested());
    EXPECT_EQ(1u, SAVE_GetSavedSaveInfo()->m_retro.flag);
    for (uint32 round = 1; round <= 2; ++round)
    {
        ASSERT_TRUE(SAVE_RestoreGame(false, false));
        EXPECT_EQ(round, m_client.retroApplied);
        EXPECT_EQ(50, m_client.retroExperience);
        EXPECT_EQ(0, SAVE_GetCurrentSaveInfo()->m_retro.experience);
    }
    // A full save ends the retro record.
    SAVE_RequestSaveGame();
    SAVE_Process();
    ASSERT_TRUE(SAVE_RestoreGame(false, false));
    EXPECT_EQ(2u, m_client.retroApplied);
}

struct CrossReferenceLog
{
    static std::vector<std::pair<uint32, uint32>>& Calls()
    {
        static std::vector<std::pair<uint32, uint32>> s_calls;
        return s_calls;
    }
    static void Record(Instance* waiting, Instance* found, uint32 userValue)
    {
        KIV_UNUSED(waiting);
        Calls().push_back({found ? found->introUniqueID : 0u, userValue});
    }
};

TEST_F(SaveGameTest, CrossReferencesWaitForTheBirthOfTheirInstance)
{
    CrossReferenceLog::Calls().clear();
    TwoUnitLevel(2, 1);
    LoadWorld(2, 1);
    Instance* waiting = Find(1000);
    CrossReferenceHelper::RequestCrossReference(waiting, 1001, &CrossReferenceLog::Record, 7);
    ASSERT_EQ(1u, CrossReferenceLog::Calls().size()); // alive: answered at once
    EXPECT_EQ(1001u, CrossReferenceLog::Calls()[0].first);

    // Waits for an id not yet given out: the next runtime birth answers them.
    SaveInfo* info = SAVE_GetCurrentSaveInfo();
    Instance* born = BirthCrate(0, Vector3(), Vector3());
    ASSERT_NE(nullptr, born);
    const uint32 next = InstanceManager::Get().GetUniqueIdCounter();
    CrossReferenceHelper::RequestCrossReference(waiting, next, &CrossReferenceLog::Record, 8);
    CrossReferenceHelper::RequestCrossReference(born, next, &CrossReferenceLog::Record, 9);
    EXPECT_EQ(2u, CrossReferenceHelper::GetNumPending());
    const uint32 bornId = born->introUniqueID;
    Kill(born); // its own wait goes with it
    EXPECT_EQ(1u, CrossReferenceHelper::GetNumPending());
    EXPECT_EQ(nullptr, info->FindInstanceBlock(bornId));
    Instance* answer = BirthCrate(0, Vector3(), Vector3());
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(next, answer->introUniqueID);
    ASSERT_EQ(2u, CrossReferenceLog::Calls().size());
    EXPECT_EQ(next, CrossReferenceLog::Calls()[1].first);
    EXPECT_EQ(8u, CrossReferenceLog::Calls()[1].second);
    EXPECT_EQ(0u, CrossReferenceHelper::GetNumPending());

    // The table holds 64 waits.
    for (uint32 i = 0; i < CrossReferenceHelper::kMaxRecords; ++i)
        EXPECT_TRUE(CrossReferenceHelper::AddCrossReference(waiting, 90000 + i, &CrossReferenceLog::Record, i));
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(CrossReferenceHelper::AddCrossReference(waiting, 99999, &CrossReferenceLog::Record, 0));
    EXPECT_EQ(64u, CrossReferenceHelper::DumpPendingCrossReferences());
}

TEST_F(SaveGameTest, ClearingMemoryStartsANewGameWithAValidImage)
{
    SaveInfo* current = SAVE_GetCurrentSaveInfo();
    char reason[SaveInfo::kReasonBytes];
    EXPECT_TRUE(current->IsImageValid(reason, sizeof(reason))) << reason;
    EXPECT_TRUE(SAVE_GetSavedSaveInfo()->IsImageValid(reason, sizeof(reason))) << reason;
    uint16 version;
    std::memcpy(&version, SAVE_GetGameSpecificBlock() + GameSpecificBlock::kVersion, 2);
    EXPECT_EQ(uint16(GameSpecificBlock::kSaveVersion), version);
    EXPECT_EQ(uint32(GameSpecificBlock::kFirstRuntimeUniqueId), InstanceManager::Get().GetUniqueIdCounter());
    SAVE_StorePlayTime(5000ull * 1000000ull);
    uint32 seconds;
    std::memcpy(&seconds, SAVE_GetGameSpecificBlock() + GameSpecificBlock::kPlayTime, 4);
    EXPECT_EQ(5000u, seconds);
    SAVE_SetSaveFlag(true);
    EXPECT_TRUE(SAVE_GetSaveFlag());
    SAVE_ClearMemory(false);
    EXPECT_FALSE(SAVE_GetSaveFlag());
    // A new game has no stream-layer block yet: the restore says so and goes on.
    test::ScopedAssertRecorder asserts;
    EXPECT_TRUE(SAVE_RestoreGame(false, false));
    EXPECT_ASSERTED(asserts, "No StreamLayer save data found!");
    EXPECT_EQ(SAVE_GetProgressDataForSlot(3), SAVE_GetProgressDataForSlot(4));
    EXPECT_ASSERTED(asserts, "Bad slot ID 4");
}
} // namespace
} // namespace kiv
