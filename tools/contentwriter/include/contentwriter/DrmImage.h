#pragma once
// A resource file read back from its plain (loose) form: header fields, the
// two lists, and each section's record, relocation table and data. The
// archive packer (DrmArchivePacker) turns it into the archive-path form.

#include "contentwriter/ArchiveWriter.h"

#include <string>
#include <vector>

namespace kiv
{
namespace content
{
struct DrmImageSection
{
    uint32_t m_type = 0;
    uint32_t m_version = 0;
    uint32_t m_packed = 0; // bit 0 and the resource type (bits 1-7); the table size is m_relocation
    uint32_t m_id = 0;
    uint32_t m_specMask = 0;
    Bytes m_relocation;
    Bytes m_data;
};

struct DrmImage
{
    uint32_t m_version = 0;
    uint32_t m_skipSize = 0;
    uint32_t m_projectedSize = 0;
    uint32_t m_flags = 0;
    int32_t m_primary = -1;
    std::vector<std::string> m_loadFirst;
    std::vector<std::string> m_loadAfter;
    std::vector<DrmImageSection> m_sections;

    // Reads the plain form; false with `error` set when the bytes are not one.
    bool Parse(const Bytes& bytes, std::string& error);
    // The external pointers of section `index`: {target section, patch word}.
    std::vector<std::pair<uint32_t, uint32_t>> ExternalPointers(uint32_t index) const;
};
} // namespace content
} // namespace kiv
