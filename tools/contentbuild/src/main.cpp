// kivContentBuild: the sample world's content build, one step per call (the
// build runs each step when its sources or the tool change):
//
//   kivContentBuild texts     <out> <reference language> <language>...
//   kivContentBuild objects   <out> <world> <texts> <object source>... [--scripts <script source>...]
//   kivContentBuild objectlist <out> <object source>...
//   kivContentBuild scripts   <out> <script source>...
//   kivContentBuild enums     <out> <enumeration source>...
//   kivContentBuild padshock  <out> <force-feedback source>...
//   kivContentBuild launcher  <out>
//   kivContentBuild unitlist  <out> <world> <texts>
//   kivContentBuild movies    <out> <language texts>... --movies <movie source>...
//   kivContentBuild units     <out> <world> <texts> <manifest> --objects <source>... --units <source>...
//   kivContentBuild archive   <out> <loose file> | <language>=<loose file> | @<manifest> ...
//
// <out> is the game's root folder. A step rewrites only files whose bytes
// change. Exit code 0 on success, 1 with a message on stderr otherwise.

#include "contentbuild/Archives.h"
#include "contentbuild/Enums.h"
#include "contentbuild/Movies.h"
#include "contentbuild/Objects.h"
#include "contentbuild/Scripts.h"
#include "contentbuild/SmallSteps.h"
#include "contentbuild/Units.h"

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
    if (step == "movies")
    {
        std::vector<std::string> texts, movies;
        bool inMovies = false;
        for (const std::string& a : args)
        {
            if (a == "--movies")
                inMovies = true;
            else
                (inMovies ? movies : texts).push_back(a);
        }
        return BuildMovies(out, texts, movies, error);
    }
    if (step == "units")
    {
        if (args.size() < 3)
        {
            error = "units needs the world file, the reference texts and the manifest";
            return false;
        }
        if (!LoadWorld(args[0], args[1], world, error))
            return false;
        std::vector<std::string> objects, units;
        std::vector<std::string>* into = nullptr;
        for (size_t i = 3; i < args.size(); ++i)
        {
            if (args[i] == "--objects")
                into = &objects;
            else if (args[i] == "--units")
                into = &units;
            else if (into)
                into->push_back(args[i]);
            else
            {
                error = "units: sources follow --objects or --units";
                return false;
            }
        }
        return BuildUnits(out, world, objects, units, args[2], error);
    }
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
        // Object sources, then the script sources whose classes they name.
        std::vector<std::string> objects, scripts;
        bool inScripts = false;
        for (size_t i = 2; i < args.size(); ++i)
        {
            if (args[i] == "--scripts")
                inScripts = true;
            else
                (inScripts ? scripts : objects).push_back(args[i]);
        }
        if (!ReadScriptIndex(scripts, world.m_scripts, error))
            return false;
        return BuildObjects(out, world, objects, error);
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
            if (!a.empty() && a[0] == '@')
            {
                // A step's list of the loose files it wrote (comments start with '#').
                Bytes list;
                const std::string path = a[1] == '/' ? a.substr(1) : out + "/" + a.substr(1);
                if (!ReadWhole(path, list))
                {
                    error = "cannot read " + a.substr(1);
                    return false;
                }
                std::string text(list.begin(), list.end());
                size_t at = 0;
                while (at < text.size())
                {
                    size_t end = text.find('\n', at);
                    if (end == std::string::npos)
                        end = text.size();
                    const std::string line = text.substr(at, end - at);
                    if (!line.empty() && line[0] != '#')
                        inputs.push_back(ArchiveInput{line, ""});
                    at = end + 1;
                }
                continue;
            }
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
