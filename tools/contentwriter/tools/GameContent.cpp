// kivGameContent <folder> [unit]: writes a small test level the game can run
// on until the sample content exists, under <folder> in the loose-file layout
// of the configuration "PC-W":
//   GeneratedData/GameAssets/cooked_PC-W/objectlist.txt   object list (crate)
//   GeneratedData/GameAssets/cooked_PC-W/crate.drm        the crate object
//   GeneratedData/GameAssets/cooked_PC-W/objlist.dat      unit list
//   GeneratedData/GameAssets/cooked_PC-W/<unit>.drm       one unit with crates
// The unit is named by the second argument ("testunit" by default).
#include "contentwriter/GameTestLevel.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: kivGameContent <folder> [unit]\n");
        return 2;
    }
    const std::string unitName = argc == 3 ? argv[2] : "testunit";
    const std::string folder = argv[1];
    if (!kiv::content::WriteLevelFiles(folder, kiv::content::GameTestLevel(unitName, 4)))
    {
        std::fprintf(stderr, "kivGameContent: cannot write under %s/%s\n", folder.c_str(),
                     kiv::content::GameAssetFolder());
        return 1;
    }
    return 0;
}
