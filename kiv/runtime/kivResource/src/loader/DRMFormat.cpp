#include "kivResource/DRMFormat.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
uint64 DRMRelocationTableSize(const DRMRelocationHeader& counts)
{
    return sizeof(DRMRelocationHeader) +
           8 * (uint64(counts.numInternal) + counts.numExternal + counts.numShortResourceIds) +
           4 * (uint64(counts.numResourceIds) + counts.numResourcePointers);
}

uint64 DRMTablesSize(const DRMHeader& header, bool archivePath)
{
    uint64 size = sizeof(DRMHeader) + uint64(header.numSections) * sizeof(DRMSectionHeader) +
                  header.loadAfterListSize + header.loadFirstListSize;
    if (archivePath)
        size += uint64(header.numSections) * sizeof(DRMArchiveRecord);
    return size;
}

uint64 DRMAlignedSkipSize(const DRMHeader& header, bool archivePath)
{
    // Counted from the real end of the tables rather than with a remainder
    // formula, so both paths (with or without archive records) come out right.
    const uint64 tablesEnd = DRMTablesSize(header, archivePath);
    const bool aligned = (header.flags & DRM_FLAG_ALIGNED) != 0;
    return DRMAlignPosition(tablesEnd + header.skipSize, aligned) - tablesEnd;
}

const char* DRMNextListName(const char* list, uint32 size, uint32& pos)
{
    if (!list || pos >= size)
        return nullptr;
    const char* name = list + pos;
    const void* end = std::memchr(name, 0, size - pos);
    if (!end)
        return nullptr;
    pos += uint32(static_cast<const char*>(end) - name) + 1;
    return name;
}

bool DRMIsListValid(const char* list, uint32 size)
{
    return size == 0 || (list && list[size - 1] == '\0');
}

bool DRMFormatListPath(char* out, uint32 capacity, const char* root, const char* name)
{
    if (!out || capacity == 0)
        return false;
    const bool hasExtension = std::strchr(name, '.') != nullptr;
    const int n = std::snprintf(out, capacity, hasExtension ? "%s%s" : "%s%s.drm", root ? root : "", name);
    if (n < 0 || uint32(n) >= capacity)
    {
        out[0] = '\0';
        return false;
    }
    return true;
}
} // namespace kiv
