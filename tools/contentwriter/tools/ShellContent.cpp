// kivShellContent <folder>: writes the shell's data under <folder> in the
// loose-file layout of the configuration "PC-W":
//   GeneratedData/GameAssets/cooked_PC-W/local/locals.bin
//   GeneratedData/GameAssets/cooked_PC-W/launcher/background.bmp
#include "contentwriter/BitmapWriter.h"
#include "contentwriter/LocalsWriter.h"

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
        {
            const std::string folder = path.substr(0, i);
            mkdir(folder.c_str(), 0755);
        }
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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kivShellContent <folder>\n");
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/GeneratedData/GameAssets/cooked_PC-W";
    if (!MakeFolders(root + "/local") || !MakeFolders(root + "/launcher"))
    {
        std::fprintf(stderr, "kivShellContent: cannot create %s\n", root.c_str());
        return 1;
    }
    if (!WriteWhole(root + "/local/locals.bin", kiv::content::LocalsWriter::MakeShellTexts().Build()) ||
        !WriteWhole(root + "/launcher/background.bmp", kiv::content::BitmapWriter::MakeLauncherBackground().Build()))
    {
        std::fprintf(stderr, "kivShellContent: cannot write under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
