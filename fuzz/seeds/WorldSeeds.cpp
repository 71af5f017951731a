// Seeds of the scene's and the world's targets: cell groups, the design-data
// enumerations, the game-flow object (compiled by the content build from the
// sample world's source), the save folder's files, saves of the targets'
// small world and runnables that start it, the content build's sources.
#include "SeedSet.h"

#include "contentwriter/CellGroupWriter.h"
#include "contentwriter/GlobalEnumDatabaseWriter.h"
#include "contentwriter/SceneLevels.h"
#include "contentwriter/UnitWriter.h"
#include "fuzzsupport/FuzzWorld.h"
#include "contentbuild/Objects.h"
#include "contentbuild/SourceFile.h"
#include "kivSave/SaveInfo.h"
#include "kivWorld/SaveGame.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzzseeds
{
namespace
{
using kiv::content::CellVec4;

// Terrain under a corridor's cells: a quad tree in cell 0, one shared through
// an IMF reference, one outside; a two-triangle mesh in cell 1.
void AddCorridorTerrain(kiv::content::CellGroupDesc& g)
{
    kiv::content::TerrainObjectDesc floor0;
    floor0.name = "floor0";
    floor0.translation = CellVec4{10, 0, -4, 0};
    floor0.nodes = kiv::content::MakeTerrainQuadTree(CellVec4{0, 0, 0, 0}, CellVec4{10, 5, 0.5f, 0}, 3);
    floor0.flags = 1;
    kiv::content::TerrainObjectDesc shared = floor0;
    shared.name = "floor12";
    shared.translation = CellVec4{0, 0, -4, 0};
    kiv::content::TerrainObjectDesc outside = floor0;
    outside.name = "outside";
    outside.translation = CellVec4{-100, 0, 0, 0};
    g.terrainObjects = {floor0, shared, outside};
    g.cells[0].terrainGroups.push_back(kiv::content::TerrainRecordDesc{0, 0, 0, 0});
    kiv::content::ImfDesc imf;
    imf.sharedTerrain.push_back(kiv::content::TerrainRecordDesc{1, 0, 0, 0});
    g.imfs.push_back(imf);
    kiv::content::ImfReferenceDesc ref;
    ref.name = "imf12";
    ref.imf = 0;
    ref.translation = CellVec4{40, 0, 0, 0};
    g.imfReferences.push_back(ref);
    g.exteriorTerrain.push_back(kiv::content::TerrainRecordDesc{2, 0, 0, 0});
    kiv::content::CellMeshDesc& mesh = g.cells[1].mesh;
    mesh.vertices = {CellVec4{22, -4, -4, 1}, CellVec4{38, -4, -4, 1}, CellVec4{38, 4, -4, 1}, CellVec4{22, 4, -4, 1}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
}

void WriteCellGroups(SeedSet& seeds)
{
    // A corridor with every kind of record, whose last cell opens into the
    // hall of a second unit.
    kiv::content::CorridorLevelDesc corridor;
    corridor.numCells = 3;
    corridor.unitName = "three";
    kiv::content::CellGroupDesc g = kiv::content::MakeCorridorLevel(corridor);
    g.cells[1].gridBits[1] = 1;
    g.cells[1].bsp.clear();
    g.cells[2].portals.push_back(kiv::content::MakeAxisPortal(0, 60, 0, 0, 2, false, -1));
    g.cells[2].portals.back().targetName = "other::hall";
    g.cells[0].occluders.push_back(kiv::content::MakeAxisOccluder(900, "wall", 0, 15, -2, 2, -2, 2));
    g.cells[0].streamGroup = 0;
    g.streamGroups.push_back(kiv::content::StreamGroupDesc{"sg", 1});
    AddCorridorTerrain(g);
    const Bytes three = kiv::content::WriteCellGroup(g);

    kiv::content::CellGroupDesc other;
    other.unitName = "other";
    other.cells.push_back(kiv::content::MakeBoxCell("hall", 7, CellVec4{70, 0, 0, 0}, CellVec4{10, 5, 5, 0}, 1, 1, 0));
    other.cells[0].portals.push_back(kiv::content::MakeAxisPortal(0, 60, 0, 0, 2, true, -1));
    other.cells[0].portals.back().targetName = "three::cell2";
    other.bsp = kiv::content::BuildBoxBSP({{CellVec4{70, 0, 0, 0}, CellVec4{10, 5, 5, 0}}});
    const Bytes hall = kiv::content::WriteCellGroup(other);

    kiv::content::GridLevelDesc grid;
    grid.rows = 2;
    grid.cols = 3;
    const Bytes gridBlock = kiv::content::WriteCellGroup(kiv::content::MakeGridLevel(grid));
    if (three.empty() || hall.empty() || gridBlock.empty())
        return seeds.Fail("cell group: the writer refused a description");

    seeds.PutFiles("CellGroup", "two-units", {{"three", three}, {"other", hall}});
    seeds.PutFiles("CellGroup", "grid", {{"grid", gridBlock}});
    Bytes cut = three;
    cut.resize(cut.size() - 32);
    seeds.PutFiles("CellGroup", "truncated", {{"three", cut}});
    Bytes wild = three;
    Put32(wild, 8 + 4 * 6, 0x7FFFFFF0);
    seeds.PutFiles("CellGroup", "wild-word", {{"three", wild}, {"grid", gridBlock}});
}

void WriteGlobalEnums(SeedSet& seeds)
{
    kiv::content::GlobalEnumDatabaseWriter w;
    w.AddTable("event", {"door_opened", "crate_broken", "", "brassmoth_ping"});
    w.AddTable("state", {"idle"});
    w.AddTable("EVENT", {"door_opened", "late"});
    const Bytes drm = w.Build(60000);
    if (drm.empty())
        return seeds.Fail("global enumerations: the writer refused the tables");
    seeds.PutFiles("GlobalEnum", "three-tables", {{"globalenum_database.drm", drm}});
    Bytes cut = drm;
    cut.resize(cut.size() * 3 / 4);
    seeds.PutFiles("GlobalEnum", "truncated", {{"globalenum_database.drm", cut}});
    kiv::content::GlobalEnumDatabaseWriter empty;
    seeds.PutFiles("GlobalEnum", "no-tables", {{"globalenum_database.drm", empty.Build(61000)}});
}

void WriteGameFlows(SeedSet& seeds)
{
    using namespace kiv::contentbuild;
    const std::string root = KIV_FUZZ_CONTENT_DIR;
    WorldInfo world;
    std::string error;
    if (!LoadWorld(root + "/world.txt", root + "/texts/english.txt", world, error))
        return seeds.Fail("game flow: " + error);
    SourceFile sample;
    Bytes drm;
    ObjectInfo info;
    if (!sample.Load(root + "/objects/GlobalGameFlow.txt", error) || !CompileObject(sample, world, drm, info, error))
        return seeds.Fail("game flow: " + error);
    seeds.Put("GameFlow", "sample-world", drm);
    // Two modes, one without maps, and an object without game modes.
    SourceFile two;
    const std::string twoModes = "[object GlobalGameFlow]\nid 2\nfamily 0\n\n"
                                 "[gamemode 2]\nname mode_story_name\ndescription mode_story_description\n"
                                 "sequential no\ngameover 30\nmap unit_b map_b_name map_b_description\n"
                                 "map unit_a map_a_name map_a_description\n\n"
                                 "[gamemode 0]\nname mode_story_name\ndescription mode_story_description\n";
    if (!two.Parse("two-modes", twoModes) || !CompileObject(two, world, drm, info, error))
        return seeds.Fail("game flow: " + (error.empty() ? two.GetError() : error));
    seeds.Put("GameFlow", "two-modes", drm);
    SourceFile none;
    if (!none.Parse("no-modes", "[object GlobalGameFlow]\nid 2\nfamily 0\n") ||
        !CompileObject(none, world, drm, info, error))
        return seeds.Fail("game flow: " + (error.empty() ? none.GetError() : error));
    seeds.Put("GameFlow", "no-modes", drm);
}

// The save folder's files as the game writes them: the profile (its buffer
// with the guard word), and a slot's save file cut short.
void WriteSaveFiles(SeedSet& seeds)
{
    Bytes profile(kiv::SAVE_PROFILE_BYTES, 0);
    Put32(profile, kiv::kSaveProfileGuardOffset, kiv::SaveInfo::kGuard);
    for (uint32_t i = 64; i < 256; ++i)
        profile[i] = uint8_t(i);
    seeds.PutFiles("SaveFiles", "profile", {{"profile.pro", profile}});
    Bytes unguarded = profile;
    Put32(unguarded, kiv::kSaveProfileGuardOffset, 0);
    seeds.PutFiles("SaveFiles", "profile-without-guard-and-short-save",
                   {{"profile.pro", unguarded}, {"savegame01.sav", Pattern(4000, 3)}, {"../escape", Pattern(8, 1)}});
}

// Save images of the targets' small world: fresh, after some play, and with
// the focus moved to its far end (the first unit dumped, its instances saved).
void WriteWorldSaves(SeedSet& seeds)
{
    using kiv::fuzz::FuzzWorld;
    if (!FuzzWorld::Start() || !FuzzWorld::LoadLevel(false))
        return seeds.Fail("save restore: the world did not load");
    seeds.Put("SaveRestore", "fresh-level", FuzzWorld::SaveImage());
    FuzzWorld::Play(5);
    seeds.Put("SaveRestore", "played", FuzzWorld::SaveImage());
    FuzzWorld::FocusOn(1);
    FuzzWorld::FocusOn(2);
    seeds.Put("SaveRestore", "focus-at-the-far-end", FuzzWorld::SaveImage());
    FuzzWorld::Unload();
}

kiv::content::RunnableDesc::Value RunnableValue(uint16_t symbol, int32_t type, uint32_t bits, uint32_t owner = 0)
{
    kiv::content::RunnableDesc::Value v;
    v.symbol = symbol;
    v.type = type;
    v.bits = bits;
    v.owner = owner;
    return v;
}

// Runnables of the targets' small world: one starting in "a" at its second
// crate with a list that keeps the barrels out and values of every kind, one
// naming another unit and a missing checkpoint, one whose list claims more
// objects than it holds.
void WriteRunnables(SeedSet& seeds)
{
    using kiv::content::RunnableDesc;
    RunnableDesc full;
    full.unitId = 0;
    full.unitName = "a";
    full.checkpoint = uint16_t(kiv::fuzz::FuzzWorld::kFirstCrateId + 1);
    full.objectList = true;
    full.objects = {2, 1};
    full.objectIds = {{7, 0, 9}, {}};
    full.listGlobalValues = {RunnableValue(2, 1, 42)};
    full.persistentData = true;
    full.globalValues = {RunnableValue(3, 0, 0x101), RunnableValue(4, 3, 1), RunnableValue(5, 2, 0x40200000)};
    full.instanceValues = {RunnableValue(6, 1, uint32_t(-4), 1000)};
    seeds.Put("Runnable", "start-in-a", kiv::content::RunnableDrm(full, 300));
    RunnableDesc other;
    other.unitId = 1;
    other.unitName = "b";
    other.checkpoint = 4242;
    other.persistentData = true;
    other.instanceValues = {RunnableValue(1, 2, 0x3F800000, 2000)};
    seeds.Put("Runnable", "other-unit", kiv::content::RunnableDrm(other, 301));
    RunnableDesc broken = full;
    broken.declaredObjectCount = 0x10000000;
    seeds.Put("Runnable", "list-beyond-the-file", kiv::content::RunnableDrm(broken, 302));
}

// The content build's inputs: the sample world's sources, all of them and
// the least that builds a unit.
void WriteContentSources(SeedSet& seeds)
{
    const std::filesystem::path root = KIV_FUZZ_CONTENT_DIR;
    FileList all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
    {
        const std::filesystem::path relative = entry.path().lexically_relative(root);
        const std::string name = relative.generic_string();
        const std::string folder = relative.begin()->string();
        if (!entry.is_regular_file() || entry.path().extension() != ".txt" || folder == "tests" || folder == "movies" ||
            (name != "world.txt" && name.find('/') == std::string::npos))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        all.push_back({name, Bytes(std::istreambuf_iterator<char>(in), {})});
    }
    std::sort(all.begin(), all.end());
    if (all.size() < 10)
        return seeds.Fail("content sources: the sample world's sources were not found");
    seeds.PutFiles("ContentSources", "sample-world", all);
    FileList least;
    for (const auto& f : all)
        if (f.first == "world.txt" || f.first == "texts/english.txt" || f.first == "units/unit_a.txt" ||
            f.first == "units/unit_b.txt" || f.first == "objects/crate.txt" || f.first == "scripts/Sample.txt")
            least.push_back(f);
    seeds.PutFiles("ContentSources", "one-language-two-units", least);
}
} // namespace

void WriteSceneAndWorldSeeds(SeedSet& seeds)
{
    WriteCellGroups(seeds);
    WriteGlobalEnums(seeds);
    WriteGameFlows(seeds);
    WriteSaveFiles(seeds);
    WriteWorldSaves(seeds);
    WriteRunnables(seeds);
    WriteContentSources(seeds);
}
} // namespace fuzzseeds
