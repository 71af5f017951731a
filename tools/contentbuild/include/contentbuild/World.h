#pragma once
// What the compilers of one step need to know of the rest of the world: the
// units (their ids are their places in the unit list) and the texts of the
// reference language (a text's id is its string index).
//
//   [world sample]
//   unit a                      unit 1
//   unit b                      unit 2
//   start a                     the unit the game starts in
//   benchmark benchmark bench   the benchmark's unit and stream layer

#include "contentbuild/Texts.h"

#include <map>

namespace kiv
{
namespace contentbuild
{
struct WorldInfo
{
    std::string m_name;
    // By unit id. Id 0 stays unnamed: id maps ("unitlist.ids") name ids from
    // 1, so the first unit is unit 1 and the unit list's first entry is empty.
    std::vector<std::string> m_units;
    std::string m_startUnit;
    std::string m_benchmarkUnit;
    std::string m_benchmarkLayer;
    LanguageTexts m_texts;
    // Script classes objects may name: type name -> {resource id of its
    // script section, the resource file (script source) that holds it}.
    std::map<std::string, std::pair<uint32_t, std::string>> m_scripts;

    // The unit's id, or -1.
    int32_t UnitId(const std::string& unit) const;
    // The text's string index, or -1.
    int32_t TextId(const std::string& key) const { return TextIndex(m_texts, key); }
};

// Reads the world file and the reference language's texts.
bool LoadWorld(const std::string& worldPath, const std::string& textsPath, WorldInfo& out, std::string& error);
} // namespace contentbuild
} // namespace kiv
