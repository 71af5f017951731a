#pragma once
// A small level for the game's own tests: the object list with one object
// ("crate", family 3, one empty model), the crate's container, the unit list
// and one unit (an origin terrain group and a row of crates). Paths are
// relative to the game root, in the loose-file layout of the configuration
// "PC-W". Used by the game's headless run tests and the game-frame benchmark.

#include <cstdint>
#include <string>
#include <vector>

namespace kiv
{
namespace content
{
struct LevelFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};

// The folder of the cooked files under the game root.
const char* GameAssetFolder();

// The level's files for a unit named `unitName` with `crates` crates (intro
// unique ids from 1000, ten units apart along x).
std::vector<LevelFile> GameTestLevel(const std::string& unitName, uint32_t crates);
// The shell's data: the localisation table and the launcher's background.
std::vector<LevelFile> GameShellFiles();
// Writes each file under `folder` (folders made as needed; each file written
// whole through a temporary name); false at the first failure.
bool WriteLevelFiles(const std::string& folder, const std::vector<LevelFile>& files);
} // namespace content
} // namespace kiv
