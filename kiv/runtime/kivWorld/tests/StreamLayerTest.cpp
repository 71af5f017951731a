#include "WorldFixture.h"

#include "kivWorld/StreamLayerBits.h"
#include "kivWorld/unit/UnitData.h"

#include "kivRender/debug/DebugRender.h"
#include "kivSave/SavedBlock.h"
#include "kivSys/OptionManager.h"
#include "testsupport/AssertRecorder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kiv
{
namespace
{
using test::WorldFixture;
typedef StreamLayerManager SLM;

class StreamLayerTest : public WorldFixture
{
protected:
    StreamLayerManager* Manager() { return StreamLayerManager::GetInstance(); }

    // Unit "a" (id 0) with layers "l0" (active by default), "l1" (preloaded)
    // and "l2" (neither), each with one intro; b beside it.
    void LayeredLevel()
    {
        WriteUnitList({"a", "b"});
        content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
        a.layers = {{"l0", true, false, 0}, {"l1", false, true, 0}, {"l2", false, false, 409600}};
        a.intros.push_back(CrateIntro(1000, 0.0f, 0.0f, -1));
        a.intros.push_back(CrateIntro(1001, 1.0f, 0.0f, 0));
        a.intros.push_back(CrateIntro(1002, 2.0f, 0.0f, 1));
        a.intros.push_back(CrateIntro(1003, 3.0f, 0.0f, 2));
        content::UnitGraphicsRecordDesc g;
        g.streamLayer = 2;
        a.graphicsRecords.push_back(g);
        WriteUnit(a);
        WriteUnit(ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}}));
        std::filesystem::create_directories(m_dir + "/StreamLayers");
        for (const char* layer : {"a_l0", "a_l1", "a_l2"})
            Write(std::string("StreamLayers/") + layer, content::StreamLayerDrm(300, 1));
        STREAM_Init(true);
    }
    StreamUnit* LoadA()
    {
        StreamUnit* a = STREAM_LevelLoadAndInit("a", false);
        EXPECT_NE(nullptr, a);
        return a;
    }
};
} // namespace

TEST_F(StreamLayerTest, ActionsOnTheStateRecordOfAnUnloadedUnit)
{
    struct Case
    {
        bool active, loaded;
        int32 kind;
        bool activeAfter, loadedAfter;
    };
    static const Case kCases[] = {
        {false, false, SLM::kLoad, false, true},       {true, true, SLM::kLoad, true, true},
        {false, true, SLM::kUnload, false, false},     {true, true, SLM::kUnload, true, true},
        {false, false, SLM::kActivate, true, true},    {false, true, SLM::kActivate, true, true},
        {true, true, SLM::kDeactivate, false, false},  {false, true, SLM::kDeactivate, false, false},
        {true, true, SLM::kHide, false, true},         {false, false, SLM::kHide, false, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(::testing::Message() << SLM::GetActionName(c.kind) << " from active=" << c.active
                                          << " loaded=" << c.loaded);
        Manager()->Reset();
        SLM::UnitState* s = Manager()->GetUnitState(5);
        ASSERT_NE(nullptr, s);
        s->initialised = 1;
        s->numLayers = 4;
        s->active.Assign(2, c.active);
        s->loaded.Assign(2, c.loaded);
        Manager()->SetStreamLayerState(5, 2, c.kind, false);
        EXPECT_EQ(c.activeAfter, s->active.Test(2));
        EXPECT_EQ(c.loadedAfter, s->loaded.Test(2));
        EXPECT_EQ(0u, Manager()->GetQueueCount());
    }
}

TEST_F(StreamLayerTest, QueuedActionsApplyAfterTheDefaultsAtTheFirstInitialisation)
{
    LayeredLevel();
    // Unit a is not loaded and has no record: the actions wait.
    Manager()->ActivateStreamLayer(0, 2);  // inactive by default: the activation wins
    Manager()->HideStreamLayer(0, 0);      // active (not loaded) by default: hidden, so neither
    Manager()->UnloadStreamLayer(0, 1);    // preloaded: unloaded
    EXPECT_EQ(3u, Manager()->GetQueueCount());
    StreamUnit* a = LoadA();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, Manager()->GetQueueCount());
    EXPECT_TRUE(SLM::IsStreamLayerActive(a, -1));
    EXPECT_TRUE(SLM::IsStreamLayerLoaded(a, -1));
    EXPECT_TRUE(SLM::IsStreamLayerLoadReady(a, -1));
    EXPECT_TRUE(SLM::IsStreamLayerActive(a, 2));
    EXPECT_FALSE(SLM::IsStreamLayerActive(a, 0));
    EXPECT_FALSE(SLM::IsStreamLayerLoaded(a, 0));
    EXPECT_FALSE(SLM::IsStreamLayerLoaded(a, 1));
    // The active layer's graphics data took over from the unit's default.
    EXPECT_EQ(&a->level->unitData->graphicsData[0].data, a->graphicsData);
    // Assets arrive: the load-ready bits follow.
    ASSERT_TRUE(Frames([a] { return SLM::IsStreamLayerLoadReady(a, 2); }));
    EXPECT_FALSE(SLM::IsStreamLayerLoadReady(a, 0));
    EXPECT_FALSE(SLM::IsStreamLayerLoadReady(a, 1));
}

TEST_F(StreamLayerTest, BatchedActionsRunInOrderAndSavesSeeThemDone)
{
    LayeredLevel();
    StreamUnit* a = LoadA();
    ASSERT_NE(nullptr, a);
    Manager()->ActivateStreamLayer(0, 2);
    Manager()->HideStreamLayer(0, 2);
    EXPECT_EQ(2u, Manager()->GetBatchCount());
    EXPECT_FALSE(SLM::IsStreamLayerActive(a, 2));

    // A save taken now carries the batch as carried out.
    std::vector<uint8> block(Manager()->GetSaveDataSize());
    Manager()->WriteSaveData(block.data());
    const SLM::UnitState* saved = reinterpret_cast<const SLM::UnitState*>(block.data() + 3088);
    EXPECT_FALSE(saved[0].active.Test(2));
    EXPECT_TRUE(saved[0].loaded.Test(2));

    Manager()->ExecuteBatchedActions();
    EXPECT_EQ(0u, Manager()->GetBatchCount());
    EXPECT_FALSE(SLM::IsStreamLayerActive(a, 2));
    EXPECT_TRUE(SLM::IsStreamLayerLoaded(a, 2));

    // Activating an active layer changes nothing.
    Manager()->SetStreamLayerState(0, 0, SLM::kActivate, true);
    Manager()->SetStreamLayerState(0, 0, SLM::kActivate, true);
    EXPECT_TRUE(SLM::IsStreamLayerActive(a, 0));
    // Deactivating a preloaded layer only unloads it.
    ASSERT_TRUE(Frames([a] { return SLM::IsStreamLayerLoadReady(a, 1); }));
    Manager()->SetStreamLayerState(0, 1, SLM::kDeactivate, true);
    EXPECT_FALSE(SLM::IsStreamLayerLoaded(a, 1));
    EXPECT_FALSE(SLM::IsStreamLayerLoadReady(a, 1));
}

TEST_F(StreamLayerTest, QueueAndBatchLimits)
{
    test::ScopedAssertRecorder asserts;
    for (uint32 i = 0; i < 49; ++i)
        Manager()->SetStreamLayerState(9, 1, SLM::kLoad, false);
    EXPECT_EQ(49u, Manager()->GetQueueCount());
    Manager()->SetStreamLayerState(9, 1, SLM::kLoad, false);
    EXPECT_ASSERTED(asserts, "You have queued more than 48 streamlayer actions this frame.");
    EXPECT_EQ(50u, Manager()->GetQueueCount());
    for (uint32 i = 50; i < 260; ++i)
        Manager()->SetStreamLayerState(9, 1, SLM::kLoad, false);
    EXPECT_EQ(256u, Manager()->GetQueueCount());
    EXPECT_ASSERTED(asserts, "Exceeded max streamlayer action queue! (256)");

    // The state table holds 128 units and is never overrun.
    Manager()->Reset();
    for (int32 u = 0; u < 128; ++u)
        ASSERT_NE(nullptr, Manager()->GetUnitState(u));
    EXPECT_EQ(nullptr, Manager()->GetUnitState(500));
    EXPECT_EQ(128u, Manager()->GetNumUnitStates());
}

TEST_F(StreamLayerTest, LayerIndicesOutsideTheSetAreRefused)
{
    // Regression: an index of 127 (or a count of 128) from a save wrote past the set.
    test::ScopedAssertRecorder asserts;
    StreamLayerBits bits;
    bits.Set(127);
    bits.Set(-2);
    EXPECT_EQ(StreamLayerBits(), bits);
    bits.Set(126);
    EXPECT_TRUE(bits.Test(126));
    EXPECT_FALSE(bits.Test(127));
    EXPECT_EQ(0x80000000u, bits.m_words[3]);
    SLM::UnitState* s = Manager()->GetUnitState(3);
    s->initialised = 1;
    s->numLayers = 127;
    Manager()->SetStreamLayerState(3, 127, SLM::kActivate, false);
    EXPECT_EQ(StreamLayerBits(), s->active);
}

TEST_F(StreamLayerTest, RestoreSaveDataKeepsThePresentLoadReadySetsAndBoundsCounts)
{
    LayeredLevel();
    StreamUnit* a = LoadA();
    ASSERT_NE(nullptr, a);
    ASSERT_TRUE(Frames([a] { return SLM::IsStreamLayerLoadReady(a, 0) && SLM::IsStreamLayerLoadReady(a, 1); }));
    std::vector<uint8> block(Manager()->GetSaveDataSize());
    Manager()->WriteSaveData(block.data());
    // Change the present state, then restore the saved one.
    Manager()->SetStreamLayerState(0, 1, SLM::kDeactivate, true);
    Manager()->SetStreamLayerState(0, 2, SLM::kActivate, true);
    Manager()->RestoreSaveData(block.data(), uint32(block.size()));
    Manager()->InitActiveStreamLayers(a, true);
    EXPECT_TRUE(SLM::IsStreamLayerActive(a, 0));
    EXPECT_TRUE(SLM::IsStreamLayerLoaded(a, 1));
    EXPECT_FALSE(SLM::IsStreamLayerActive(a, 2));
    ASSERT_TRUE(Frames([a] { return SLM::IsStreamLayerLoadReady(a, 1); }));

    // Counts beyond the block are refused, the tables untouched.
    uint32 huge = 129;
    std::memcpy(block.data() + 3084, &huge, 4);
    const uint32 before = Manager()->GetNumUnitStates();
    Manager()->RestoreSaveData(block.data(), uint32(block.size()));
    EXPECT_EQ(before, Manager()->GetNumUnitStates());
}

TEST_F(StreamLayerTest, ReservedMemoryComesInChunks)
{
    LayeredLevel();
    StreamUnit* a = LoadA();
    ASSERT_NE(nullptr, a);
    Manager()->SetStreamLayerState(0, 2, SLM::kActivate, true);
    ASSERT_TRUE(Frames([a] { return SLM::IsStreamLayerLoadReady(a, 2); }));
    void** chunks = a->level->unitData->streamLayers[2].reservedRamChunks;
    ASSERT_NE(nullptr, chunks);
    EXPECT_NE(nullptr, chunks[0]);
    EXPECT_NE(nullptr, chunks[1]);
    EXPECT_EQ(nullptr, chunks[2]);
    Manager()->SetStreamLayerState(0, 2, SLM::kDeactivate, true);
    EXPECT_EQ(nullptr, a->level->unitData->streamLayers[2].reservedRamChunks);
}

TEST_F(StreamLayerTest, WaitsForLayersThatAreNotSetToLoadFailAtOnce)
{
    LayeredLevel();
    StreamUnit* a = LoadA();
    ASSERT_NE(nullptr, a);
    EXPECT_FALSE(Manager()->WaitForStreamLayerObjects(a, 2));
    Manager()->RequestStreamWait(0, 0, false);
    Manager()->RequestStreamWait(0, 5, true);
    Manager()->RequestStreamWait(7, 0, false);
    Manager()->ProcessStreamWaits();
    EXPECT_TRUE(Manager()->QueryStreamWaitResults(0, 0, false));
    EXPECT_TRUE(Manager()->QueryStreamWaitResults(0, 99, true));
    EXPECT_FALSE(Manager()->QueryStreamWaitResults(7, 0, false));
}
} // namespace kiv

namespace kiv
{
namespace
{
// The rows the state display drew (their texts), in order.
std::vector<std::string> DrawnRows()
{
    std::vector<std::string> rows;
    DebugRender* r = DebugRender::GetInstance();
    for (uint32 i = 0; i < r->GetCount(); ++i)
        if (r->Get(i).m_kind == DebugScreenItem::kText && std::strstr(r->Get(i).m_text, ": layer "))
            rows.push_back(r->Get(i).m_text);
    return rows;
}

TEST_F(StreamLayerTest, TheStateDisplayFiltersRowsAndItsSelectionWrapsAndTakesThePendingAction)
{
    LayeredLevel();
    StreamUnit* a = LoadA();
    ASSERT_TRUE(WaitLoaded("b"));
    StreamFocus::GetInstance().SetCurrentUnit(a->StreamUnitID);
    Manager()->ExecuteBatchedActions();
    Frames([&] { return StreamLayerManager::IsStreamLayerLoadReady(a, 1); });
    struct Case
    {
        int filter;
        const char* expectedLayers; // layers of unit a drawn, in order
    } const kCases[] = {{0, "-1 0 1 2 "}, {1, "-1 0 "}, {3, "-1 0 1 "}, {4, "2 "}, {5, "1 "}};
    StreamLayerManager::SetShowStreamLayerState(true);
    auto* filter = static_cast<Option<int>*>(OptionManager::Get()->FindOptionByName("Streaming/StreamLayer display filter"));
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(3, filter->Get());
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.filter);
        filter->Set(c.filter);
        DebugRender::GetInstance()->Clear();
        StreamLayerManager::DrawStreamLayerState();
        std::string layers;
        for (const std::string& row : DrawnRows())
            if (row.rfind("unit a ", 0) == 0)
                layers += std::to_string(std::atoi(row.c_str() + row.find("layer ") + 6)) + " ";
        EXPECT_EQ(c.expectedLayers, layers);
    }

    // A debug action while the selection is hidden does nothing and is forgotten.
    filter->Set(0);
    OptionManager::Get()->FindOptionByName("Streaming/StreamLayer Debug: Activate")->SetFromString(nullptr, "-x",
                                                                                             kOptionSourceLive);
    EXPECT_EQ(int32(StreamLayerManager::kActivate), StreamLayerManager::GetDebugPendingAction());
    const uint32 batch = Manager()->GetBatchCount();
    StreamLayerManager::DrawStreamLayerState();
    EXPECT_EQ(int32(StreamLayerManager::kNone), StreamLayerManager::GetDebugPendingAction());
    EXPECT_EQ(batch, Manager()->GetBatchCount());

    // Select previous from row 0 wraps to the last row at the next drawing.
    OptionManager::Get()->FindOptionByName("Streaming/StreamLayer Debug: Select previous")->SetFromString(nullptr, "-x",
                                                                                                    kOptionSourceLive);
    EXPECT_TRUE(StreamLayerManager::IsDebugSelectionVisible());
    DebugRender::GetInstance()->Clear();
    StreamLayerManager::DrawStreamLayerState();
    const int32 rows = int32(DrawnRows().size());
    EXPECT_EQ(rows - 1, StreamLayerManager::GetDebugSelectedRow());
    // Select next beyond the last row wraps to 0 and drops a pending action.
    OptionManager::Get()->FindOptionByName("Streaming/StreamLayer Debug: Select next")->SetFromString(nullptr, "-x",
                                                                                                kOptionSourceLive);
    OptionManager::Get()->FindOptionByName("Streaming/StreamLayer Debug: Hide")->SetFromString(nullptr, "-x",
                                                                                         kOptionSourceLive);
    StreamLayerManager::DrawStreamLayerState();
    EXPECT_EQ(0, StreamLayerManager::GetDebugSelectedRow());
    EXPECT_EQ(int32(StreamLayerManager::kNone), StreamLayerManager::GetDebugPendingAction());
    EXPECT_EQ(batch, Manager()->GetBatchCount());
    StreamLayerManager::SetShowStreamLayerState(false);
    EXPECT_EQ(0, filter->Get());
}

TEST_F(StreamLayerTest, ActivationCommandsSwitchEveryLayerOfEveryLoadedUnit)
{
    LayeredLevel();
    StreamUnit* a = LoadA();
    ASSERT_TRUE(WaitLoaded("b"));
    OptionManager::Get()->FindOptionByName("Streaming/StreamLayer Activation: ALL")->SetFromString(nullptr, "-x",
                                                                                             kOptionSourceLive);
    Manager()->ExecuteBatchedActions();
    for (int32 layer = -1; layer < 3; ++layer)
        EXPECT_TRUE(StreamLayerManager::IsStreamLayerActive(a, layer)) << layer;
    OptionManager::Get()->FindOptionByName("Streaming/StreamLayer Activation: NONE")->SetFromString(nullptr, "-x",
                                                                                              kOptionSourceLive);
    Manager()->ExecuteBatchedActions();
    for (int32 layer = 0; layer < 3; ++layer)
        EXPECT_FALSE(StreamLayerManager::IsStreamLayerActive(a, layer)) << layer;
    test::ScopedTraceCapture trace;
    StreamLayerManager::DumpStreamLayerData();
}
} // namespace
} // namespace kiv
