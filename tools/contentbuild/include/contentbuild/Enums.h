#pragma once
// The design-data enumerations, cooked into "globalenum_database":
//
//   [enum event]            one table per block (any number per file)
//   value door_opened       its values, in order
//
// A type or value named twice (ignoring ASCII case, as the game compares
// them) is refused: the second would never be found.

#include "contentbuild/SourceFile.h"
#include "contentbuild/ContentLayout.h"

namespace kiv
{
namespace contentbuild
{
enum : uint32_t
{
    // Design-data ids of the database: its root, then one per table.
    kEnumDatabaseRootId = 0x00E00000,
};

struct EnumTable
{
    std::string m_type;
    std::vector<std::string> m_values;
};

bool ReadEnums(const SourceFile& file, std::vector<EnumTable>& tables, std::string& error);
// The enumerations step: every source's tables into one database file.
bool BuildEnums(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error);
} // namespace contentbuild
} // namespace kiv
