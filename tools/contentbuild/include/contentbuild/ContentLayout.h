#pragma once
// Where the sample world's files go, and how they are written.
//
// Loose form, below the game's root folder (KIV_GAMEROOT) for the
// configuration "PC-W":
//   GeneratedData/GameAssets/PC-W/         the asset root: "symbol.ids" and
//                                          the ".ids" lists
//   GeneratedData/GameAssets/cooked_PC-W/  the data root: resource files,
//                                          "local", "launcher", "padshock" ...
// A few files the game names from its root folder itself (movies and their
// subtitle scripts: "movies/", "local/localization/movies/").
// Archive form, in the same root folder: "BIGFILE.000.dadez" and its parts,
// and one "BIGFILE_<LANGUAGE>.000.dadez" per language. A file's archive name
// is the name the game asks for with the archive mounted: the configuration
// and a backslash, then its path below either root with backslashes
// ("PC-W\local\locals.bin"); a file named from the root folder keeps its
// path ("movies\intro.bik").

#include <cstdint>
#include <string>
#include <vector>

namespace kiv
{
namespace contentbuild
{
typedef std::vector<uint8_t> Bytes;

class ContentLayout
{
public:
    static const char* Config() { return "PC-W"; }
    static std::string AssetRoot() { return "GeneratedData/GameAssets/PC-W"; }
    static std::string DataRoot() { return "GeneratedData/GameAssets/cooked_PC-W"; }

    // "<root>/<name>" for a name below the asset or the data root.
    static std::string AssetPath(const std::string& name) { return AssetRoot() + "/" + name; }
    static std::string DataPath(const std::string& name) { return DataRoot() + "/" + name; }

    // The archive name of a loose file (a relative path below the game's root
    // folder, without ".." or "."); false for any other path.
    static bool ArchiveName(const std::string& loosePath, std::string& out);
    // The path as the game spells it in loose-file mode (backslashes).
    static std::string GamePath(const std::string& loosePath);
};

// Writes `bytes` to `path` (its folders made first) through a temporary file
// that is flushed and renamed over it; a file that already holds exactly
// these bytes is left untouched, so what depends on it is not rebuilt.
bool WriteIfChanged(const std::string& path, const Bytes& bytes, std::string& error);
bool WriteIfChanged(const std::string& path, const std::string& text, std::string& error);
// Reads a whole file; false when it cannot.
bool ReadWhole(const std::string& path, Bytes& out);
// The file name of `path` without folders and extension ("a/b/crate.txt":
// "crate"). The build names its outputs after their sources this way, so a
// source must be named after what it defines.
std::string SourceStem(const std::string& path);
} // namespace contentbuild
} // namespace kiv
