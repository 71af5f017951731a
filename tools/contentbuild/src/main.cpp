// kivContentBuild: the sample world's content build, one step per call (the
// build runs each step when its sources or the tool change):
//
//   kivContentBuild texts     <out> <reference language> <language>...
//   kivContentBuild objects   <out> <world> <texts> <object source>...
//   kivContentBuild objectlist <out> <object source>...
//   kivContentBuild scripts   <out> <script source>...
//   kivContentBuild enums     <out> <enumeration source>...
//   kivContentBuild padshock  <out> <force-feedback source>...
//   kivContentBuild launcher  <out>
//   kivContentBuild unitlist  <out> <world> <texts>
//   kivContentBuild archive   <out> <loose file> | <language>=<loose file> ...
//
// <out> is the game's root folder. A step rewrites only files whose bytes
// change. Exit code 0 on success, 1 with a message on stderr otherwise.

#include "contentbuild/Archives.h"
#include "contentbuild/Enums.h"
#include "contentbuild/Objects.h"
#include "contentbuild/Scripts.h"
#include "contentbuild/SmallSteps.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace kiv::contentbuild;

bool RunStep(const std::string& step, const std::string& out, const std::vector<std::string>& args,
             std::string& error)
{
    WorldInfo world;
    if (step == "texts")
        return BuildTexts(out, args, error);
    if (step == "objects" || step == "unitlist")
    {
        if (args.size() < 2)
        {
            error = step + " needs the world file and the reference texts";
            return false;
        }
        if (!LoadWorld(args[0], args[1], world, error))
            return false;
        if (step == "unitlist")
            return BuildUnitList(out, world, error);
        return BuildObjects(out, world, std::vector<std::string>(args.begin() + 2, args.end()), error);
    }
    if (step == "objectlist")
        return BuildObjectList(out, args, error);
    if (step == "scripts")
        return BuildScripts(out, args, error);
    if (step == "enums")
        return BuildEnums(out, args, error);
    if (step == "padshock")
        return BuildPadShock(out, args, error);
    if (step == "launcher")
        return BuildLauncher(out, error);
    if (step == "archive")
    {
        std::vector<ArchiveInput> inputs;
        for (const std::string& a : args)
        {
            const size_t eq = a.find('=');
            inputs.push_back(eq == std::string::npos ? ArchiveInput{a, ""} : ArchiveInput{a.substr(eq + 1), a.substr(0, eq)});
        }
        return BuildArchives(out, inputs, error);
    }
    error = "unknown step \"" + step + "\"";
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: kivContentBuild <step> <game root folder> [inputs...]\n");
        return 2;
    }
    std::string error;
    if (!RunStep(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc), error))
    {
        std::fprintf(stderr, "kivContentBuild %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
