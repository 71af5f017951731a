#include "contentwriter/GameTestLevel.h"

#include "contentwriter/BitmapWriter.h"
#include "contentwriter/LocalsWriter.h"
#include "contentwriter/ObjectWriter.h"
#include "contentwriter/UnitWriter.h"

#include <cstdio>
#include <sys/stat.h>

namespace kiv
{
namespace content
{
const char* GameAssetFolder()
{
    return "GeneratedData/GameAssets/cooked_PC-W";
}

std::vector<LevelFile> GameTestLevel(const std::string& unitName, uint32_t crates)
{
    const std::string root = std::string(GameAssetFolder()) + "/";
    std::vector<LevelFile> files;
    const std::string list = ObjectListText({{1, "crate"}});
    files.push_back({root + "objectlist.txt", std::vector<uint8_t>(list.begin(), list.end())});

    ObjectWriter crate("crate");
    crate.SetFamily(3);
    crate.AddModel({});
    crate.AddComponent("PhysicalComponent", Bytes(8, 0));
    crate.AddComponent("DrawableComponent", DrawableData(0, true));
    files.push_back({root + "crate.drm", crate.BuildDrm(1)});
    files.push_back({root + "objlist.dat", UnitList({unitName})});

    UnitDesc unit;
    unit.name = unitName;
    unit.unitId = 0;
    unit.toolId = 7;
    TerrainGroupDesc origin;
    origin.levelId = 1;
    unit.terrainGroups.push_back(origin);
    for (uint32_t i = 0; i < crates; ++i)
    {
        UnitIntroDesc intro;
        intro.intro.uniqueId = 1000 + i;
        intro.intro.objectId = 1;
        intro.intro.position[0] = 10.0f * float(i);
        intro.intro.position[1] = 5.0f;
        intro.intro.streamLayer = -1;
        intro.name = "crate" + std::to_string(1000 + i);
        unit.intros.push_back(intro);
    }
    files.push_back({root + unitName + ".drm", UnitDrm(unit, 100)});
    return files;
}
std::vector<LevelFile> GameShellFiles()
{
    const std::string root = std::string(GameAssetFolder()) + "/";
    return {{root + "local/locals.bin", LocalsWriter::MakeShellTexts().Build()},
            {root + "launcher/background.bmp", BitmapWriter::MakeLauncherBackground().Build()}};
}

bool WriteLevelFiles(const std::string& folder, const std::vector<LevelFile>& files)
{
    for (const LevelFile& file : files)
    {
        const std::string path = folder + "/" + file.path;
        for (size_t i = 1; i < path.size(); ++i)
        {
            if (path[i] == '/')
                mkdir(path.substr(0, i).c_str(), 0755);
        }
        const std::string temp = path + ".tmp";
        FILE* out = std::fopen(temp.c_str(), "wb");
        if (!out)
            return false;
        const bool ok =
            std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size() && std::fflush(out) == 0;
        std::fclose(out);
        if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
            return false;
    }
    return true;
}
} // namespace content
} // namespace kiv
