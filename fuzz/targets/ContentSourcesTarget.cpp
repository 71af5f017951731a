// The content build's inputs: the input is a set of source files (a
// multi-file input whose names are "world.txt" or "<kind>/<name>.txt", the
// kinds being the sample world's source folders), written into a fresh
// source folder; then every step of the build runs on them as the content
// build's program runs it -- texts, the unit list, objects, the object list,
// units, scripts, enumerations, force-feedback libraries -- each into a fresh
// output folder. The movie step is left out: it encodes every frame of a
// movie, seconds per input, which would leave the rest unexplored.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"

#include "contentbuild/Enums.h"
#include "contentbuild/Objects.h"
#include "contentbuild/Scripts.h"
#include "contentbuild/SmallSteps.h"
#include "contentbuild/Texts.h"
#include "contentbuild/Units.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace kiv;

std::string s_contentFuzzRoot;

void ContentFuzzRemoveRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(s_contentFuzzRoot, ec);
}

bool ContentFuzzSetUp()
{
    // Shared memory when there is some: the steps write many small files.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "fuzz_content_XXXXXX").string();
    if (!::mkdtemp(&pattern[0]))
        return false;
    s_contentFuzzRoot = pattern;
    std::atexit(&ContentFuzzRemoveRoot);
    return true;
}

// A source's place: "world.txt", or "<kind>/<stem>.txt" with a known kind
// and a plain stem; anything else is left out.
bool ContentFuzzPlace(const std::string& name, std::string& kind, std::string& file)
{
    if (name == "world.txt")
    {
        kind.clear();
        file = name;
        return true;
    }
    static const char* const kKinds[] = {"texts", "objects", "units", "scripts", "enums", "padshock"};
    const size_t slash = name.find('/');
    if (slash == std::string::npos)
        return false;
    kind = name.substr(0, slash);
    file = name.substr(slash + 1);
    bool known = false;
    for (const char* k : kKinds)
        known = known || kind == k;
    if (!known || file.size() < 5 || file.size() > 64 || file.compare(file.size() - 4, 4, ".txt") != 0)
        return false;
    for (char c : file)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'))
            return false;
    return file[0] != '.';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static const bool s_ready = ContentFuzzSetUp();
    if (!s_ready)
        fuzz::Finding("no working folder for the content build");
    ContentFuzzRemoveRoot();
    const std::string source = s_contentFuzzRoot + "/source";
    const std::string out = s_contentFuzzRoot + "/game";
    std::error_code ec;
    std::filesystem::create_directories(out, ec);

    std::map<std::string, std::vector<std::string>> byKind;
    const fuzz::FuzzFiles files(data, size);
    for (uint32 i = 0; i < files.GetCount(); ++i)
    {
        const fuzz::FuzzFile& f = files.Get(i);
        std::string kind, name;
        if (!ContentFuzzPlace(f.m_name, kind, name))
            continue;
        const std::string folder = kind.empty() ? source : source + "/" + kind;
        std::filesystem::create_directories(folder, ec);
        const std::string path = folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            fuzz::Finding("cannot write a source file");
        const bool written = f.m_size == 0 || std::fwrite(f.m_data, 1, f.m_size, file) == f.m_size;
        std::fclose(file);
        if (!written)
            fuzz::Finding("cannot write a source file");
        if (!kind.empty())
            byKind[kind].push_back(path);
    }

    using namespace contentbuild;
    std::string error;
    const std::vector<std::string>& texts = byKind["texts"];
    BuildTexts(out, texts, error);
    WorldInfo world;
    if (!texts.empty() && LoadWorld(source + "/world.txt", texts[0], world, error))
    {
        BuildUnitList(out, world, error);
        BuildObjects(out, world, byKind["objects"], error);
        BuildUnits(out, world, byKind["objects"], byKind["units"], "manifest.txt", error);
    }
    BuildObjectList(out, byKind["objects"], error);
    BuildScripts(out, byKind["scripts"], error);
    BuildEnums(out, byKind["enums"], error);
    BuildPadShock(out, byKind["padshock"], error);
    return 0;
}
