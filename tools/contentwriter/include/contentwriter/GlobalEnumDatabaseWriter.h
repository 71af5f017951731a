#pragma once
// Writer of the resource file "globalenum_database": its primary section is a
// design-data record {count, design-data ids...} that lists one design-data
// section per enumeration table; a table's record is {type name, entries,
// entry count} with entries {value name, 0}, its texts behind them, every
// pointer an internal relocation of the table's own section.
//
//   kiv::content::GlobalEnumDatabaseWriter w;
//   w.AddTable("event", {"door_opened", "crate_broken"});
//   kiv::content::Bytes drm = w.Build(60000);   // root 60000, tables 60001 ...

#include "contentwriter/DrmBuilder.h"

#include <string>
#include <vector>

namespace kiv
{
namespace content
{
class GlobalEnumDatabaseWriter
{
public:
    // Adds a table; an empty value name is written as a null entry.
    void AddTable(const std::string& typeName, const std::vector<std::string>& values);
    // Adds the sections to `b` (the root as "enum_root", the tables as
    // "enum_<i>") with design-data id `rootId` for the root and the ids after
    // it for the tables, and makes the root the primary section.
    void AddTo(DrmBuilder& b, uint32_t rootId) const;
    // The file; empty when the builder refuses the description.
    Bytes Build(uint32_t rootId) const;

private:
    struct Table
    {
        std::string m_type;
        std::vector<std::string> m_values;
    };
    std::vector<Table> m_tables;
};
} // namespace content
} // namespace kiv
