#pragma once
// Writer of design-data enumeration tables as the global-enumeration loader
// reads them once their resource is loaded and relocated: one record
// {type name, entries, entry count} with entries {value name, 0} and the
// texts after them, every pointer an absolute 32-bit address into the
// record's own bytes (so a record must stay where it was written), and the
// root data {count, ids...} that lists the records by design-data id.

#include <cstdint>
#include <vector>

namespace contentwriter
{
class GlobalEnumTableRecord
{
public:
    GlobalEnumTableRecord(const char* typeName, const std::vector<const char*>& valueNames);
    GlobalEnumTableRecord(const GlobalEnumTableRecord&) = delete;
    GlobalEnumTableRecord& operator=(const GlobalEnumTableRecord&) = delete;

    const uint8_t* Data() const { return m_bytes.data(); }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

// The root data listing `ids` (count first), as 32-bit words.
std::vector<uint32_t> WriteGlobalEnumRoot(const std::vector<uint32_t>& ids);
} // namespace contentwriter
