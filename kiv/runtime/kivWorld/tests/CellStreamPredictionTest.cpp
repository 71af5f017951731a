// Cell stream prediction over a unit of three cells in a row, each with a
// stream group of its own, joined by portals: the groups of the focus cell and
// the cells beyond its portals are requested, the others dumped when a focus
// cell changes.

#include "WorldFixture.h"

#include "kivWorld/CellStreamPrediction.h"
#include "kivWorld/WorldOptions.h"

#include "kivScene/CellData.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "testsupport/AssertRecorder.h"

#include <algorithm>
#include <string>

namespace kiv
{
namespace
{
using test::WorldFixture;

class CellStreamPredictionTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        WriteUnitList({"row"});
        content::UnitDesc d = ChainUnit("row", 0, {});
        content::CellGroupDesc& g = d.cellGroup;
        g.unitName = "row";
        std::vector<content::BoxDesc> boxes;
        for (int i = 0; i < 3; ++i)
        {
            const content::CellVec4 centre{float(i) * 20.0f, 0, 0, 0};
            const content::CellVec4 half{10, 10, 10, 0};
            content::CellDesc cell = content::MakeBoxCell("c" + std::to_string(i), uint16_t(i + 1), centre, half);
            cell.streamGroup = i;
            if (i > 0)
                cell.portals.push_back(content::MakeAxisPortal(0, float(i) * 20.0f - 10.0f, 0, 0, 5, false, i - 1));
            if (i < 2)
                cell.portals.push_back(content::MakeAxisPortal(0, float(i) * 20.0f + 10.0f, 0, 0, 5, true, i + 1));
            g.cells.push_back(cell);
            boxes.push_back({centre, half});
            g.streamGroups.push_back({"sg" + std::to_string(i), 1});
            Write(("sg" + std::to_string(i) + ".drm").c_str(), content::StreamGroupDrm(200 + uint32(i), 0));
        }
        g.numTopLevelCells = 3;
        g.bsp = content::BuildBoxBSP(boxes);
        WriteUnit(d);
        STREAM_Init(true);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("row", false));
        m_unit = StreamUnit::FindByName("row");
        ASSERT_NE(nullptr, m_unit->pCellGroup);
    }
    void Focus(std::initializer_list<float> xs)
    {
        StreamFocus& f = StreamFocus::GetInstance();
        f.ClearPoints();
        for (float x : xs)
            f.AddFocusPoint(Vector3(x, 0, 0, 0), 0);
        f.Update();
        CellStreamPrediction::UpdateCellStreamPrediction();
        Frames([] { return CellStreamPrediction::AreAllStreamGroupsLoaded(); });
    }
    std::string Resident() const
    {
        std::string names;
        std::vector<std::string> list;
        for (uint32 i = 0; i < CellStreamPrediction::GetNumResident(); ++i)
            list.push_back(CellStreamPrediction::GetResident(i)->name);
        std::sort(list.begin(), list.end());
        for (const std::string& n : list)
            names += n + " ";
        return names;
    }
    StreamUnit* m_unit = nullptr;
};

TEST_F(CellStreamPredictionTest, TheFocusCellAndTheCellsBeyondItsPortalsAreResident)
{
    Focus({0.0f, 1.0f}); // two points in one cell request its groups once
    EXPECT_EQ("sg0 sg1 ", Resident());
    EXPECT_TRUE(CellStreamPrediction::AreAllStreamGroupsLoaded());
    for (uint32 i = 0; i < CellStreamPrediction::GetNumResident(); ++i)
        EXPECT_TRUE(SceneLayer::IsStreamGroupLoaded(CellStreamPrediction::GetResident(i)));
    Focus({40.0f});
    EXPECT_EQ("sg1 sg2 ", Resident());
    // Without a cell change nothing is requested or dumped.
    CellStreamPrediction::UpdateCellStreamPrediction();
    EXPECT_EQ("sg1 sg2 ", Resident());
    Focus({20.0f});
    EXPECT_EQ("sg0 sg1 sg2 ", Resident());
}

TEST_F(CellStreamPredictionTest, RadialModeRequestsEveryCellWithinTheDistance)
{
    WorldOptions::UseRadialStreaming().Set(true);
    WorldOptions::RadialStreamingDistance().Set(5.0f);
    Focus({0.0f});
    EXPECT_EQ("sg0 ", Resident()); // the neighbours lie farther than 5
    WorldOptions::RadialStreamingDistance().Set(15.0f);
    Focus({0.0f});
    EXPECT_EQ("sg0 sg1 ", Resident());
    WorldOptions::RadialStreamingDistance().Set(100.0f);
    Focus({0.0f});
    EXPECT_EQ("sg0 sg1 sg2 ", Resident());
    WorldOptions::UseRadialStreaming().Set(false);
    WorldOptions::RadialStreamingDistance().Set(12800.0f);
}

TEST_F(CellStreamPredictionTest, DumpingNowAndDumpingTheUnitEmptyTheList)
{
    Focus({0.0f});
    EXPECT_EQ("sg0 sg1 ", Resident());
    WorldOptions::RunCommand(WorldOptions::kCmdDumpStreamGroupsNow);
    EXPECT_EQ("", Resident());
    EXPECT_EQ(nullptr, StreamFocus::GetInstance().m_points[0].cell);
    Focus({0.0f});
    EXPECT_EQ("sg0 sg1 ", Resident());
    StreamFocus::GetInstance().Reset();
    STREAM_DumpUnit(m_unit, false);
    EXPECT_EQ("", Resident());
    STREAM_FreeDumpedUnits();
}

TEST_F(CellStreamPredictionTest, PredictingOnceLeavesThePredictionSuspended)
{
    StreamFocus& f = StreamFocus::GetInstance();
    f.ClearPoints();
    f.AddFocusPoint(Vector3(0, 0, 0, 0), 0);
    f.Update();
    CellStreamPrediction::PredictCellStreamGroupsOnce();
    EXPECT_TRUE(CellStreamPrediction::IsSuspended());
    EXPECT_EQ("sg0 sg1 ", Resident());
    f.ClearPoints();
    f.AddFocusPoint(Vector3(40, 0, 0, 0), 0);
    f.Update();
    CellStreamPrediction::UpdateCellStreamPrediction();
    EXPECT_EQ("sg0 sg1 ", Resident());
    CellStreamPrediction::SetSuspended(false);
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// A stream-group file that declares more records than it holds was handed to
// its cells as it stood.
TEST_F(CellStreamPredictionTest, AGroupFileDeclaringMoreRecordsThanItHoldsIsRefused)
{
    Write("sg0.drm", content::StreamGroupDrm(300, 1, 1000));
    test::ScopedTraceCapture trace;
    Focus({0.0f});
    EXPECT_NE(std::string::npos, trace.Text().find("Stream group sg0 refused"));
    SceneCell* cell = m_unit->pCellGroup->FindCell(Vector3(0, 0, 0, 0));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(nullptr, cell->GetStreamData());
    SceneCell* next = m_unit->pCellGroup->FindCell(Vector3(20, 0, 0, 0));
    ASSERT_NE(nullptr, next);
    EXPECT_NE(nullptr, next->GetStreamData());
}
} // namespace
} // namespace kiv
