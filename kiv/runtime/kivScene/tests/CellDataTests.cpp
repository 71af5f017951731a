#include "SceneTestSupport.h"

#include "kivScene/CellData.h"
#include "kivScene/CellDataLoader.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <functional>

namespace kiv
{
namespace
{
using content::CellVec4;

// Three cells in a row; the middle one has a 4 x 2 sub-cell grid.
content::CellGroupDesc ThreeCells()
{
    content::CorridorLevelDesc d;
    d.numCells = 3;
    d.unitName = "three";
    content::CellGroupDesc g = content::MakeCorridorLevel(d);
    g.cells[1].gridBits[1] = 1;
    g.cells[1].bsp.clear();
    return g;
}

TEST(CellData, ThreeCellLevelFindsCellsAndGathers)
{
    test::CellBlock block(content::WriteCellGroup(ThreeCells()));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    ASSERT_EQ(3u, group->GetNumCells());
    EXPECT_EQ(8u, group->GetCell(1)->GetNumSubCells());

    struct Case
    {
        float x, y, z;
        const char* cell;  // null: outside every cell
    } kCases[] = {
        {5, 0, 0, "cell0"},   {25, 1, -1, "cell1"}, {59, 4, 4, "cell2"},
        {20, 0, 0, "cell0"},  // on a splitting plane: the back (lower) side
        {-1, 0, 0, nullptr},  {30, 6, 0, nullptr},  {61, 0, 0, nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        SceneCell* cell = scene.FindCell(Vector3(c.x, c.y, c.z, 0));
        if (!c.cell)
            EXPECT_EQ(nullptr, cell);
        else
        {
            ASSERT_NE(nullptr, cell);
            EXPECT_STREQ(c.cell, cell->GetName());
        }
    }

    struct GatherCase
    {
        BasicCullingVolume volume;
        std::vector<std::string> cells;
        uint32 subCellsOfMiddle;  // sub-cells of cell1 the volume reaches
    } kGathers[] = {
        {MakeSphereVolume(Vector3(10, 0, 0, 0), 1), {"cell0"}, 0},
        {MakeSphereVolume(Vector3(20, 0, 0, 0), 2), {"cell0", "cell1"}, 2},
        {MakeAabbVolume(Vector3(30, 0, 0, 0), Vector3(15, 1, 1, 0)), {"cell0", "cell1", "cell2"}, 8},
        {MakeAabbVolume(Vector3(31, 2, 0, 0), Vector3(0.5f, 0.5f, 0.5f, 0)), {"cell1"}, 1},
        {MakeSphereVolume(Vector3(100, 0, 0, 0), 1), {}, 0},
    };
    for (const GatherCase& c : kGathers)
    {
        SceneCell* cells[8];
        const uint32 n = group->GetCellsInVolume(c.volume, cells, 8);
        Array<SceneCell*> list;
        for (uint32 i = 0; i < n && i < 8; ++i)
            list.push_back(cells[i]);
        EXPECT_EQ(c.cells, test::Names(list));
        SceneSubCell* subs[16];
        uint32 count = 0;
        float nearest = 1e30f;
        group->GetCell(1)->GatherSubCells(c.volume, subs, &count, 16, false, &nearest, false);
        uint32 inMiddle = 0;
        for (uint32 i = 0; i < count; ++i)
            inMiddle += subs[i]->m_pOwner == group->GetCell(1);
        if (VolumesMeet(c.volume, MakeAabbVolume(Vector3(30, 0, 0, 0), Vector3(10, 5, 5, 0))))
        {
            EXPECT_EQ(c.subCellsOfMiddle, inMiddle);
        }
    }
}

TEST(CellData, SubCellGridIndicesAndBoxes)
{
    content::CellGroupDesc g;
    g.unitName = "grid";
    g.cells.push_back(content::MakeBoxCell("box", 1, CellVec4{0, 0, 0, 0}, CellVec4{8, 4, 2, 0}, 2, 1, 0));
    test::CellBlock block(content::WriteCellGroup(g));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    SceneCell* cell = group->GetCell(0);
    ASSERT_EQ(8u, cell->GetNumSubCells());
    // Sub-cell 5: ix 1, iy 1, iz 0.
    SceneSubCell* sub = cell->GetSubCell(5);
    EXPECT_FLOAT_EQ(-8 + 3 * 2.0f, sub->m_centre.x);
    EXPECT_FLOAT_EQ(-4 + 3 * 2.0f, sub->m_centre.y);
    EXPECT_FLOAT_EQ(0.0f, sub->m_centre.z);
    EXPECT_FLOAT_EQ(2.0f, sub->m_halfExtents.x);
}

TEST(CellData, CellWithoutExtentsKeepsOneSubCell)
{
    content::CellGroupDesc g;
    g.unitName = "flat";
    g.cells.push_back(content::MakeBoxCell("flat", 1, CellVec4{0, 0, 0, 0}, CellVec4{0, 0, 0, 0}, 2, 2, 2));
    test::CellBlock block(content::WriteCellGroup(g));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(1u, group->GetCell(0)->GetNumSubCells());
    EXPECT_FALSE(group->GetCell(0)->HasBounds());
}

TEST(CellData, BoundBlockIsNotConvertedTwiceAndCopiesRebind)
{
    content::Bytes bytes = content::WriteCellGroup(ThreeCells());
    test::CellBlock block(bytes);
    CommonRenderDevice device;
    {
        Scene scene(&device);
        SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
        ASSERT_NE(nullptr, group);
        // While a group reads it, the block is refused.
        test::ScopedTraceCapture trace;
        EXPECT_EQ(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
        EXPECT_NE(std::string::npos, trace.Text().find("already read by a live cell group"));
        scene.RemoveCellGroup(group);
        // Added again after its group went: the bound block is read as it is.
        group = scene.AddCellGroup(block.Data(), block.Size());
        ASSERT_NE(nullptr, group);
        EXPECT_STREQ("cell1", scene.FindCell(Vector3(25, 0, 0, 0))->GetName());
    }
    // A copy of the bound block (another address) is rebased.
    std::vector<uint8> bound(block.Bytes(), block.Bytes() + block.Size());
    test::CellBlock copy(bound);
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(copy.Data(), copy.Size());
    ASSERT_NE(nullptr, group);
    EXPECT_STREQ("cell2", scene.FindCell(Vector3(45, 0, 0, 0))->GetName());
}

// Word offsets inside the written block, found through its own offsets.
struct BlockView
{
    uint8* base;
    uint32 Word(uint32 at) const
    {
        uint32 v;
        memcpy(&v, base + at, 4);
        return v;
    }
    void SetWord(uint32 at, uint32 v) { memcpy(base + at, &v, 4); }
    void SetHalf(uint32 at, uint16 v) { memcpy(base + at, &v, 2); }
    uint32 Header() const { return Word(32); }
    uint32 GroupBSP() const { return Word(32 + 8); }
    uint32 CellData(uint32 i) const { return Word(Word(32 + 20) + 4 * i); }
    uint32 CellHeader(uint32 i) const { return Word(CellData(i)); }
    uint32 CellBSP(uint32 i) const { return Word(CellData(i) + 28); }
    uint32 Portals(uint32 i) const { return Word(CellData(i) + 8); }
    uint32 Symbols() const { return Word(32 + 16); }
    uint32 TerrainObject(uint32 cell) const { return Word(Word(CellData(cell) + 4)); }
    uint32 TerrainNodes(uint32 cell) const { return Word(TerrainObject(cell) + 0x40); }
    uint32 ImfReference(uint32 i) const { return Word(Word(Word(32 + 4) + 4) + 4 * i); }
    uint32 CellMesh(uint32 cell) const { return Word(CellData(cell) + 32); }
};

TEST(CellData, DamagedBlocksAreRefusedCleanly)
{
    content::CellGroupDesc desc = ThreeCells();
    desc.cells[2].portals.push_back(content::MakeAxisPortal(0, 60, 0, 0, 2, false, -1));
    desc.cells[2].portals.back().targetName = "other::hall";
    desc.cells[0].occluders.push_back(content::MakeAxisOccluder(900, "wall", 0, 15, -2, 2, -2, 2));
    desc.cells[0].streamGroup = 0;
    desc.streamGroups.push_back(content::StreamGroupDesc{"sg", 1});
    test::AddTestTerrain(desc);
    const content::Bytes good = content::WriteCellGroup(desc);

    struct Case
    {
        const char* name;
        const char* logged;  // fragment of the logged refusal
        std::function<void(BlockView&)> damage;
    } kCases[] = {
        {"truncated", "block says", nullptr},
        {"bad magic", "not a cell-group block", [](BlockView& b) { b.SetWord(0, 0x12345678); }},
        {"cell count out of range", "cell count", [](BlockView& b) { b.SetWord(b.Header(), 100000); }},
        {"top-level count", "top-level", [](BlockView& b) { b.SetWord(b.Header() + 4, 9); }},
        {"symbol count", "symbol", [](BlockView& b) { b.SetWord(b.Header() + 16, 0x40000000); }},
        {"group BSP negative child", "child index",
         [](BlockView& b) { b.SetWord(b.GroupBSP() + 16, uint32(-7)); }},
        {"group BSP child past the end", "child index",
         [](BlockView& b) { b.SetWord(b.GroupBSP() + 24, 500); }},
        {"group BSP cycle", "reached twice", [](BlockView& b) { b.SetWord(b.GroupBSP() + 16, 0); }},
        {"group BSP leaf past the children", "leaf code",
         [](BlockView& b) {
             // The first split's back side becomes a leaf naming cell 7.
             b.SetWord(b.GroupBSP() + 24, uint32(-1));
             b.SetWord(b.GroupBSP() + 28, 7);
         }},
        {"group BSP sub-cell leaf", "sub-cell leaf",
         [](BlockView& b) {
             b.SetWord(b.GroupBSP() + 24, uint32(-1));
             b.SetWord(b.GroupBSP() + 28, 0x80000003);
         }},
        {"cell BSP sub-cell leaf past the grid", "sub-cell leaf",
         [](BlockView& b) {
             // The first node whose front side is a leaf names sub-cell 8 of 8.
             uint16 count;
             memcpy(&count, b.base + b.CellHeader(1) + 0x42, 2);
             for (uint32 n = 0; n < count; ++n)
             {
                 if (b.Word(b.CellBSP(1) + 32 * n + 16) == 0xFFFFFFFFu)
                 {
                     b.SetWord(b.CellBSP(1) + 32 * n + 20, 0x80000000 | 8);
                     return;
                 }
             }
         }},
        {"sub-cell grid too fine", "over the limit",
         [](BlockView& b) {
             uint32 h = b.CellHeader(1);
             b.base[h + 0x30] = 5;
             b.base[h + 0x31] = 5;
             b.base[h + 0x33] = 10;
         }},
        {"z shift", "z shift", [](BlockView& b) { b.base[b.CellHeader(1) + 0x33] = 7; }},
        {"own child", "own child",
         [](BlockView& b) {
             b.SetHalf(b.CellHeader(1) + 0x44, 1);
             b.SetHalf(b.CellHeader(1) + 0x48, 1);
         }},
        {"children past the cells", "past the",
         [](BlockView& b) {
             b.SetHalf(b.CellHeader(1) + 0x44, 3);
             b.SetHalf(b.CellHeader(1) + 0x48, 2);
         }},
        {"portal target", "target cell", [](BlockView& b) { b.SetWord(b.Portals(0) + 0x30, 3); }},
        {"portal vertices", "vertices", [](BlockView& b) { b.SetHalf(b.Portals(0) + 0x34, 60000); }},
        {"portal vertex count", "vertices", [](BlockView& b) { b.SetHalf(b.Portals(0) + 0x36, 2); }},
        {"cross-unit name without ::", "not unit::cell",
         [](BlockView& b) {
             // The cross-unit symbol is the last one: "other::hall" becomes "other_:hall".
             const uint32 count = b.Word(b.Header() + 16);
             const uint32 strings = b.Symbols() + 4 * count;
             const uint32 at = strings + b.Word(b.Symbols() + 4 * (count - 1));
             b.base[at + 5] = '_';
         }},
        {"unterminated name", "not terminated",
         [](BlockView& b) {
             const uint32 count = b.Word(b.Header() + 16);
             const uint32 strings = b.Symbols() + 4 * count;
             const uint32 last = strings + b.Word(b.Symbols() + 4 * (count - 1));
             const uint32 size = b.Word(8);
             memset(b.base + last, 'x', size - last);
         }},
        {"occluder count", "fewer than 64", [](BlockView& b) { b.SetHalf(b.CellHeader(0) + 0x40, 64); }},
        {"stream group slots", "no free slot",
         [](BlockView& b) {
             const uint32 sg = b.Word(32 + 12);
             b.SetWord(b.CellHeader(1) + 0x50, sg);
         }},
        {"pointer outside the block", "outside",
         [](BlockView& b) { b.SetWord(b.CellData(2) + 8, 0x7FFFFFF0); }},
        {"terrain without nodes", "nodes (1..", [](BlockView& b) { b.SetWord(b.TerrainObject(0) + 0x44, 0); }},
        {"terrain subtree past the nodes", "subtree of",
         [](BlockView& b) { b.SetHalf(b.TerrainNodes(0) + 60, 1000); }},
        {"terrain children past the subtree", "children",
         [](BlockView& b) { b.base[b.TerrainNodes(0) + 62] = 9; }},
        {"terrain children short of the subtree", "children cover",
         [](BlockView& b) { b.base[b.TerrainNodes(0) + 62] = 3; }},
        {"terrain nodes past the block", "terrain nodes",
         [](BlockView& b) { b.SetWord(b.TerrainObject(0) + 0x44, 0xFFFF); }},
        {"IMF reference in use", "already in use", [](BlockView& b) { b.SetWord(b.ImfReference(0) + 0x48, 16); }},
        {"cell mesh vertex index", "vertex index",
         [](BlockView& b) { b.SetWord(b.Word(b.CellMesh(1) + 12) + 8, 4); }},
    };
    CommonRenderDevice device;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8> bytes = good;
        if (std::string(c.name) == "truncated")
            bytes.resize(bytes.size() - 32);
        test::CellBlock block(bytes);
        BlockView view{block.Bytes()};
        if (c.damage)
            c.damage(view);
        std::vector<uint8> before(block.Bytes(), block.Bytes() + block.Size());
        Scene scene(&device);
        test::ScopedTraceCapture trace;
        EXPECT_EQ(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
        EXPECT_NE(std::string::npos, trace.Text().find("Cell data refused")) << trace.Text();
        EXPECT_NE(std::string::npos, trace.Text().find(c.logged)) << trace.Text();
        // A damaged cooked BSP asks for the unit to be rebuilt.
        if (std::string(c.name).find("BSP") != std::string::npos)
        {
            EXPECT_NE(std::string::npos, trace.Text().find("Bad BSP content, try rebuilding the unit")) << trace.Text();
        }
        EXPECT_EQ(2u, scene.GetNumCellGroups());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), block.Bytes())) << "a refused block is left unchanged";
    }
    // The undamaged block is accepted.
    test::CellBlock block(good);
    Scene scene(&device);
    EXPECT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
}

TEST(CellData, NamesBeyondAsciiSortAsSignedBytes)
{
    content::CellGroupDesc g;
    g.unitName = "names";
    const char* names[] = {"alpha", "\xC3\xA9t\xC3\xA9", "zeta", "Beta", "\xE2\x82\xAC"};
    std::vector<content::BoxDesc> boxes;
    for (int i = 0; i < 5; ++i)
    {
        g.cells.push_back(content::MakeBoxCell(names[i], uint16(i + 1), CellVec4{float(i) * 10 + 5, 0, 0, 0}, CellVec4{5, 5, 5, 0}));
        boxes.push_back(content::BoxDesc{g.cells.back().centre, g.cells.back().halfExtents});
    }
    g.numTopLevelCells = 5;
    g.bsp = content::BuildBoxBSP(boxes);
    test::CellBlock block(content::WriteCellGroup(g));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(group->GetCell(uint32(i)), group->FindCellByName(names[i], nullptr)) << i;
}

TEST(CellData, NameTreeFindsEveryCell)
{
    content::CorridorLevelDesc d;
    d.numCells = 11;
    test::CellBlock block(content::WriteCellGroup(content::MakeCorridorLevel(d)));
    CommonRenderDevice device;
    Scene scene(&device);
    SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
    ASSERT_NE(nullptr, group);
    for (uint32 i = 0; i < 11; ++i)
    {
        std::string name = "cell" + std::to_string(i);
        SceneCell* cell = group->FindCellByName(name.c_str(), nullptr);
        ASSERT_NE(nullptr, cell) << name;
        EXPECT_EQ(name, cell->GetName());
    }
    EXPECT_EQ(nullptr, group->FindCellByName("cell99", nullptr));
    // A ':' ends a name: "cell4:east" is cell4.
    EXPECT_EQ(group->GetCell(4), group->FindCellByName("cell4:east", nullptr));
    EXPECT_EQ(group->GetCell(3), scene.FindCellByQualifiedName("corridor::cell3", nullptr));
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Random damage: every variant is refused, or bound and then used (a view, a
// removal) without reading outside the block.
TEST(CellData, RandomlyDamagedBlocksNeverReadOutside)
{
    content::CorridorLevelDesc d;
    d.numCells = 4;
    content::CellGroupDesc desc = content::MakeCorridorLevel(d);
    desc.cells[1].occluders.push_back(content::MakeAxisOccluder(900, "wall", 0, 30, -2, 2, -2, 2));
    desc.cells[2].portals.push_back(content::MakeAxisPortal(0, 60, 0, 0, 2, false, -1));
    desc.cells[2].portals.back().targetName = "other::hall";
    desc.cells[0].omniTargets.push_back(3);
    test::AddTestTerrain(desc);
    const content::Bytes good = content::WriteCellGroup(desc);
    CommonRenderDevice device;
    uint32 seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    uint32 accepted = 0;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8> bytes = good;
        const int flips = 1 + int(next() % 4);
        for (int f = 0; f < flips; ++f)
        {
            const uint32 at = 32 + next() % uint32(bytes.size() - 32);
            bytes[at] = uint8(next());
        }
        test::CellBlock block(bytes);
        Scene scene(&device);
        test::ScopedTraceCapture trace;
        test::ScopedAssertRecorder asserts;
        SceneCellGroup* group = scene.AddCellGroup(block.Data(), block.Size());
        if (!group)
            continue;
        ++accepted;
        scene.Render(test::MakeView(Vector3(5, 0, 0, 0), 1), nullptr, 0);
        scene.RemoveCellGroup(group);
    }
    // Most damage hits floats, names or padding that binding has no reason to refuse.
    EXPECT_GT(accepted, 0u);
}
} // namespace
} // namespace kiv
