// kivGameContent <folder> [unit]: writes a small test level the game can run
// on until the sample content exists, under <folder> in the loose-file layout
// of the configuration "PC-W":
//   GeneratedData/GameAssets/cooked_PC-W/objectlist.txt   object list (crate)
//   GeneratedData/GameAssets/cooked_PC-W/crate.drm        the crate object
//   GeneratedData/GameAssets/cooked_PC-W/objlist.dat      unit list
//   GeneratedData/GameAssets/cooked_PC-W/<unit>.drm       one unit with crates
// The unit is named by the second argument ("testunit" by default).
#include "contentwriter/ObjectWriter.h"
#include "contentwriter/UnitWriter.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
bool MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
    {
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    std::fclose(file);
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

// A unit with an origin terrain group and a row of crates.
kiv::content::UnitDesc TestUnit(const std::string& name)
{
    kiv::content::UnitDesc unit;
    unit.name = name;
    unit.unitId = 0;
    unit.toolId = 7;
    kiv::content::TerrainGroupDesc origin;
    origin.levelId = 1;
    unit.terrainGroups.push_back(origin);
    for (uint32_t i = 0; i < 4; ++i)
    {
        kiv::content::UnitIntroDesc crate;
        crate.intro.uniqueId = 1000 + i;
        crate.intro.objectId = 1;
        crate.intro.position[0] = 10.0f * float(i);
        crate.intro.position[1] = 5.0f;
        crate.intro.streamLayer = -1;
        crate.name = "crate" + std::to_string(1000 + i);
        unit.intros.push_back(crate);
    }
    return unit;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: kivGameContent <folder> [unit]\n");
        return 2;
    }
    const std::string unitName = argc == 3 ? argv[2] : "testunit";
    const std::string root = std::string(argv[1]) + "/GeneratedData/GameAssets/cooked_PC-W";
    if (!MakeFolders(root))
    {
        std::fprintf(stderr, "kivGameContent: cannot create %s\n", root.c_str());
        return 1;
    }
    const std::string list = kiv::content::ObjectListText({{1, "crate"}});
    kiv::content::ObjectWriter crate("crate");
    crate.SetFamily(3);
    crate.AddModel({});
    crate.AddComponent("PhysicalComponent", kiv::content::Bytes(8, 0));
    crate.AddComponent("DrawableComponent", kiv::content::DrawableData(0, true));
    const bool ok = WriteWhole(root + "/objectlist.txt", std::vector<uint8_t>(list.begin(), list.end())) &&
                    WriteWhole(root + "/crate.drm", crate.BuildDrm(1)) &&
                    WriteWhole(root + "/objlist.dat", kiv::content::UnitList({unitName})) &&
                    WriteWhole(root + "/" + unitName + ".drm", kiv::content::UnitDrm(TestUnit(unitName), 100));
    if (!ok)
    {
        std::fprintf(stderr, "kivGameContent: cannot write under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
