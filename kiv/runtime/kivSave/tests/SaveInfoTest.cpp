#include "SaveTestSupport.h"

#include "testsupport/AssertRecorder.h"

#include "kivSys/TraceLog.h"

#include <string>

using namespace kiv;
using kiv::test::SaveInfoFixture;

namespace
{
class SaveInfoTest : public SaveInfoFixture
{
public:
    using SaveInfoFixture::Add;
    using SaveInfoFixture::AddInstance;
    using SaveInfoFixture::CountHoles;
    using SaveInfoFixture::Kinds;
    using SaveInfoFixture::Offset;
    using SaveInfoFixture::m_info;
};

uint64 s_fakeNow = 0;
uint64 FakeClock()
{
    // Every reading is 10 microseconds after the last one.
    return s_fakeNow += 10;
}

struct MoveRecorder : ISaveAreaListener
{
    struct Move
    {
        uint32 begin, end, distance;
    };
    std::vector<Move> moves;
    std::vector<uint32> deleted;
    uint32 replaced = 0;
    void OnInstanceBlockDeleted(SaveInfo&, uint32 id) override { deleted.push_back(id); }
    void OnBlocksMoved(SaveInfo& info, const uint8* b, const uint8* e, uint32 d) override
    {
        moves.push_back({uint32(b - info.GetBlockArea()), uint32(e - info.GetBlockArea()), d});
    }
    void OnAreaReplaced(SaveInfo&) override { ++replaced; }
};
} // namespace

TEST_F(SaveInfoTest, AllocationRoundsZeroesAndAppends)
{
    const uint32 used = m_info->GetUsedBytes();
    SavedBlock* b = m_info->AllocBlock(SAVED_ID_PLAYERDATA, 13);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(16u, b->GetSize());
    EXPECT_EQ(uint32(SAVED_ID_PLAYERDATA), b->GetKind());
    EXPECT_EQ(used + 16, m_info->GetUsedBytes());
    const uint8* p = reinterpret_cast<const uint8*>(b);
    for (uint32 i = 4; i < 16; ++i)
        EXPECT_EQ(0, p[i]) << i;
    // A block always holds the word a deletion links through.
    SavedBlock* tiny = m_info->AllocBlock(SAVED_ID_MAP, 0);
    ASSERT_NE(nullptr, tiny);
    EXPECT_EQ(8u, tiny->GetSize());
}

TEST_F(SaveInfoTest, CompactionAndPurgeTable)
{
    struct Case
    {
        const char* what;
        void (*run)(SaveInfoTest& t);
    };
    static const Case kCases[] = {
        {"two neighbouring holes move the next live block down by both sizes in one step",
         [](SaveInfoTest& t) {
             SavedBlock* a = t.Add(SAVED_ID_MAP, 40);
             SavedBlock* b = t.Add(SAVED_ID_CAMPSITES, 24);
             SavedBlock* c = t.Add(SAVED_ID_REGIONDATA, 16, 0x77);
             const uint32 aAt = t.Offset(a);
             const uint32 usedBefore = t.m_info->GetUsedBytes();
             t.m_info->DeleteBlock(a);
             t.m_info->DeleteBlock(b);
             MoveRecorder moves;
             SaveInfo::SetListener(&moves);
             EXPECT_TRUE(t.m_info->CompactStep());
             EXPECT_FALSE(t.m_info->HasPendingDeletes());
             EXPECT_EQ(usedBefore - 64, t.m_info->GetUsedBytes());
             SavedBlock* moved = reinterpret_cast<SavedBlock*>(t.m_info->GetBlockArea() + aAt);
             EXPECT_EQ(uint32(SAVED_ID_REGIONDATA), moved->GetKind());
             EXPECT_EQ(0x77, reinterpret_cast<const uint8*>(moved)[12]);
             ASSERT_EQ(1u, moves.moves.size());
             EXPECT_EQ(64u, moves.moves[0].distance);
             EXPECT_EQ(t.Offset(c), moves.moves[0].begin);
         }},
        {"deleting the last block lowers the used bytes without moving anything",
         [](SaveInfoTest& t) {
             t.Add(SAVED_ID_MAP, 40);
             SavedBlock* last = t.Add(SAVED_ID_CAMPSITES, 24);
             const uint32 used = t.m_info->GetUsedBytes();
             t.m_info->DeleteBlock(last);
             MoveRecorder moves;
             SaveInfo::SetListener(&moves);
             t.m_info->CompactDeletedBlocks(0);
             EXPECT_EQ(used - 24, t.m_info->GetUsedBytes());
             EXPECT_TRUE(moves.moves.empty());
         }},
        {"a budget that allows one step leaves two holes, the first merged with the moved gap",
         [](SaveInfoTest& t) {
             SavedBlock* h1 = t.Add(SAVED_ID_MAP, 16);
             t.Add(SAVED_ID_PLAYERDATA, 16);
             SavedBlock* h2 = t.Add(SAVED_ID_CAMPSITES, 24);
             t.Add(SAVED_ID_REGIONDATA, 16);
             SavedBlock* h3 = t.Add(SAVED_ID_MISSIONOBJECTIVES, 32);
             t.Add(SAVED_ID_STICKY_INTS, 12);
             const uint32 h1At = t.Offset(h1);
             t.m_info->DeleteBlock(h3);
             t.m_info->DeleteBlock(h1);
             t.m_info->DeleteBlock(h2);
             EXPECT_EQ(3u, t.CountHoles());
             SaveInfo::SetClock(&FakeClock);
             t.m_info->CompactDeletedBlocks(1);
             EXPECT_EQ(2u, t.CountHoles());
             // The live block after the first hole slid into its place; the
             // second hole now carries both gaps.
             const SavedBlock* first = reinterpret_cast<const SavedBlock*>(t.m_info->GetBlockArea() + h1At);
             EXPECT_EQ(uint32(SAVED_ID_PLAYERDATA), first->GetKind());
             const SavedBlock* hole = t.m_info->Next(first);
             EXPECT_EQ(uint32(SAVED_ID_DELETED), hole->GetKind());
             EXPECT_EQ(40u, hole->GetSize());
             t.m_info->CompactDeletedBlocks(0);
             EXPECT_EQ(0u, t.CountHoles());
             const std::vector<uint32> kinds = t.Kinds();
             EXPECT_EQ((std::vector<uint32>{SAVED_ID_GAME_SPECIFIC, SAVED_ID_PLAYERDATA, SAVED_ID_REGIONDATA,
                                            SAVED_ID_STICKY_INTS}),
                       kinds);
         }},
        {"allocating exactly the free space compacts first, then purges",
         [](SaveInfoTest& t) {
             SavedInstanceBlock* purgeable = t.AddInstance(7, 1, 1, true);
             ASSERT_NE(nullptr, purgeable);
             SavedBlock* hole = t.Add(SAVED_ID_MAP, 400);
             t.m_info->DeleteBlock(hole);
             const uint32 fill = t.m_info->GetFreeBytes() - 400 - 64;
             ASSERT_NE(nullptr, t.Add(SAVED_ID_CAMPSITES, fill));
             const uint32 free = t.m_info->GetFreeBytes();
             // Compaction alone frees the 400-byte hole, which is still not
             // enough for free + 400 bytes: the purgeable block goes too.
             MoveRecorder moves;
             SaveInfo::SetListener(&moves);
             SavedBlock* big = t.m_info->AllocBlock(SAVED_ID_MAP, free + 400);
             ASSERT_NE(nullptr, big);
             EXPECT_EQ(nullptr, t.m_info->FindInstanceBlock(7));
             ASSERT_EQ(1u, moves.deleted.size());
             EXPECT_EQ(7u, moves.deleted[0]);
         }},
        {"an allocation one word smaller than the free space succeeds at once",
         [](SaveInfoTest& t) {
             t.AddInstance(9, 1, 1, true);
             SavedBlock* b = t.m_info->AllocBlock(SAVED_ID_MAP, t.m_info->GetFreeBytes() - 4);
             ASSERT_NE(nullptr, b);
             EXPECT_NE(nullptr, t.m_info->FindInstanceBlock(9));
             EXPECT_EQ(4u, t.m_info->GetFreeBytes());
         }},
        {"a full area without purgeable blocks fails the allocation instead of stopping the program",
         [](SaveInfoTest& t) {
             t.AddInstance(9, 1, 1, false);
             ASSERT_NE(nullptr, t.m_info->AllocBlock(SAVED_ID_MAP, t.m_info->GetFreeBytes() - 4));
             const uint32 used = t.m_info->GetUsedBytes();
             EXPECT_EQ(nullptr, t.m_info->AllocBlock(SAVED_ID_CAMPSITES, 16));
             EXPECT_EQ(used, t.m_info->GetUsedBytes());
             EXPECT_NE(nullptr, t.m_info->FindInstanceBlock(9));
         }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.run(*this);
        SaveInfo::SetListener(nullptr);
        SaveInfo::SetClock(nullptr);
    }
}

TEST_F(SaveInfoTest, DeadBitsTable)
{
    struct Case
    {
        uint32 id;
        bool hasBit;
    };
    static const Case kCases[] = {
        {0, true}, {1, true}, {65503, true}, {0x40000000, false}, {0xFFFFFFFF, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.id);
        m_info->SetDead(c.id, true);
        EXPECT_EQ(c.hasBit, m_info->IsDead(c.id));
        m_info->SetDead(c.id, false);
        EXPECT_FALSE(m_info->IsDead(c.id));
    }
    kiv::test::ScopedAssertRecorder asserts;
    kiv::test::ScopedTraceCapture trace;
    SaveLog().SetEnabled(TraceLog::kOn);
    m_info->SetDead(65504, true);
    EXPECT_FALSE(m_info->IsDead(65504));
    EXPECT_NE(std::string::npos, trace.Text().find("Ran out of dead bits, size = 8188, uniqueID = 65504"));
    EXPECT_EQ(KIV_DEV_COUNT(2u), asserts.Count());
    SaveLog().SetEnabled(TraceLog::kInherit);
    m_info->SetDead(12, true);
    m_info->ClearDeadBits();
    EXPECT_FALSE(m_info->IsDead(12));
}

TEST_F(SaveInfoTest, DeleteUnitBlocksTakesOnlyTheUnitsOwnBlocks)
{
    // Unit 0: global blocks keep 0 at word 4 (they never write it); they must
    // survive the dump of unit 0. The load state and light data keep their
    // unit at word 8 and survive too.
    SavedBlock* level = Add(SAVED_ID_LEVEL, 16, 0);
    level->word4 = 0;
    AddInstance(10, 0, 3, false);
    AddInstance(11, 3, 0, false); // home unit 0, standing in unit 3
    AddIntroInstance(12, 0, false);
    Add(SAVED_ID_SMALL_INSTANCE, 20, 0);
    Add(SAVED_ID_INSTANCE_SPLINE, 20, 0);
    Add(SAVED_ID_STICKY_BOOLS, 12, 0);
    Add(SAVED_ID_STREAMLAYERDATA, 3088, 0);
    Add(SAVED_ID_UNITLOADSTATE, 16, 0);
    Add(SAVED_ID_LIGHTDATA, 16, 0);
    AddInstance(13, 2, 2, false);
    m_info->DeleteUnitBlocks(0);
    m_info->CompactDeletedBlocks(0);
    EXPECT_EQ((std::vector<uint32>{SAVED_ID_GAME_SPECIFIC, SAVED_ID_SMALL_INSTANCE, SAVED_ID_INSTANCE_SPLINE,
                                   SAVED_ID_STICKY_BOOLS, SAVED_ID_STREAMLAYERDATA, SAVED_ID_UNITLOADSTATE,
                                   SAVED_ID_LIGHTDATA, SAVED_ID_INSTANCE}),
              Kinds());
    EXPECT_NE(nullptr, m_info->FindInstanceBlock(13));
}

TEST_F(SaveInfoTest, GlobalBlocksAndLookups)
{
    Add(SAVED_ID_STICKY_BOOLS, 12);
    Add(SAVED_ID_MAP, 12);
    SavedBlock* lights = Add(SAVED_ID_LIGHTDATA, 16, 0);
    reinterpret_cast<SavedLightDataBlock*>(lights)->unitId = 4;
    SavedBlock* state = Add(SAVED_ID_UNITLOADSTATE, 16, 0);
    reinterpret_cast<SavedUnitLoadStateBlock*>(state)->mainUnitId = 4;
    m_info->DeleteGlobalBlocks();
    EXPECT_EQ(nullptr, m_info->FindBlock(SAVED_ID_STICKY_BOOLS));
    EXPECT_EQ(nullptr, m_info->FindBlock(SAVED_ID_MAP));
    EXPECT_EQ(state, m_info->FindUnitLoadState(4));
    EXPECT_EQ(nullptr, m_info->FindUnitLoadState(5));
    EXPECT_TRUE(m_info->DeleteLightData(4));
    EXPECT_FALSE(m_info->DeleteLightData(4));
    EXPECT_NE(nullptr, m_info->GetGameSpecificBlock());
}

TEST_F(SaveInfoTest, BrokenBlocksNeverLoopAWalk)
{
    // A block whose size reads 0 ends every walk instead of looping on it.
    SavedBlock* b = Add(SAVED_ID_MAP, 16);
    Add(SAVED_ID_CAMPSITES, 16);
    b->header = SAVED_ID_MAP; // size 0
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_EQ((std::vector<uint32>{SAVED_ID_GAME_SPECIFIC}), Kinds());
    EXPECT_EQ(nullptr, m_info->FindBlock(SAVED_ID_CAMPSITES));
    EXPECT_GE(asserts.Count(), KIV_DEV_COUNT(1u));
}

TEST_F(SaveInfoTest, StatisticsIgnoreKindsPastTheTable)
{
    // Regression: a kind of 20 or more indexed past the statistics table.
    Add(SAVED_ID_MAP, 16);
    SavedBlock* odd = Add(SAVED_ID_CAMPSITES, 24);
    odd->header = (odd->header & ~0xFFu) | 0xEE;
    const SaveInfo::Stats* stats = m_info->ComputeStatistics();
    EXPECT_EQ(1u, stats[SAVED_ID_MAP].blocks);
    EXPECT_EQ(0u, stats[SAVED_ID_CAMPSITES].blocks);
    EXPECT_EQ(3u, m_info->m_total.blocks);
    EXPECT_EQ(m_info->GetUsedBytes(), m_info->m_total.bytes);
    EXPECT_EQ(0u, m_info->m_usedBytesMark);

    kiv::test::ScopedAssertRecorder asserts;
    kiv::test::ScopedTraceCapture trace;
    SaveLog().SetEnabled(TraceLog::kOn);
    m_info->DumpEntry(odd);
    SaveLog().SetEnabled(TraceLog::kInherit);
    EXPECT_NE(std::string::npos, trace.Text().find("UNKNOWN SavedID=238, size=24"));
    EXPECT_ASSERTED(asserts, "Unhandled SAVED_ID=238");
}

TEST_F(SaveInfoTest, DeletingTwiceOrForeignBlocksChangesNothing)
{
    SavedBlock* b = Add(SAVED_ID_MAP, 16);
    m_info->DeleteBlock(b);
    kiv::test::ScopedAssertRecorder asserts;
    m_info->DeleteBlock(b);
    EXPECT_ASSERTED(asserts, "Deleting already deleted block!");
    m_info->CompactDeletedBlocks(0);
    EXPECT_EQ((std::vector<uint32>{SAVED_ID_GAME_SPECIFIC}), Kinds());
}

TEST_F(SaveInfoTest, TruncateDropsTheBlocksOfOneSave)
{
    Add(SAVED_ID_MAP, 16);
    m_info->m_usedBytesMark = m_info->GetUsedBytes();
    AddInstance(1, 1, 1, false);
    AddInstance(2, 1, 1, false);
    m_info->TruncateTo(m_info->m_usedBytesMark);
    EXPECT_EQ(nullptr, m_info->FindInstanceBlock(1));
    EXPECT_EQ((std::vector<uint32>{SAVED_ID_GAME_SPECIFIC, SAVED_ID_MAP}), Kinds());
}

TEST_F(SaveInfoTest, TruncateAfterAPurgeDuringTheSaveKeepsTheBlocksBeforeIt)
{
    // Regression: a purge while one save appended its instances moved the
    // blocks down, and truncating to the remembered size cut into them.
    AddInstance(7, 1, 1, true);
    Add(SAVED_ID_MAP, 16);
    m_info->m_usedBytesMark = m_info->GetUsedBytes();
    ASSERT_NE(nullptr, Add(SAVED_ID_CAMPSITES, m_info->GetFreeBytes() - 40));
    ASSERT_NE(nullptr, AddInstance(8, 1, 1, false));
    ASSERT_EQ(nullptr, m_info->FindInstanceBlock(7));
    m_info->TruncateTo(m_info->m_usedBytesMark);
    EXPECT_EQ((std::vector<uint32>{SAVED_ID_GAME_SPECIFIC, SAVED_ID_MAP}), Kinds());
    char reason[SaveInfo::kReasonBytes];
    EXPECT_TRUE(m_info->IsImageValid(reason, sizeof(reason))) << reason;
}

TEST_F(SaveInfoTest, ScratchRecordGrowsWithoutCopying)
{
    SaveInfo::InitScratch();
    SaveInfo::ScratchRecord* r = SaveInfo::ReserveScratch(8, "abcdefgh");
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(8u, r->size);
    EXPECT_EQ(0, std::memcmp(r->data, "abcdefgh", 8));
    EXPECT_EQ(reinterpret_cast<uint8*>(r) + 16, r->data);
    SaveInfo::ScratchRecord* big = SaveInfo::ReserveScratch(10000);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(10000u, big->size);
    SaveInfo::FreeScratch();
}
