#pragma once
// The checker and binder behind BindCellGroupData (CellDataLoader.h).

#include "kivScene/CellData.h"
#include "kivSys/Array.h"

namespace kiv
{
class CellDataBinder
{
public:
    CellDataBinder(uint8* block, uint32 size);
    // Checks everything and, on success, writes the addresses. Null on refusal.
    CellGroupData* Bind();

private:
    struct Fix
    {
        uint32 m_field;   // byte offset of the pointer field
        uint32 m_target;  // byte offset it points at
    };
    struct LinkUse
    {
        uint32 m_offset;
        uint32 m_uses;
    };

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Has(uint32 offset, uint64 bytes) const { return uint64(offset) + bytes <= m_size; }
    uint32 Read32(uint32 offset) const;
    uint16 Read16(uint32 offset) const;
    uint8 Read8(uint32 offset) const { return m_block[offset]; }
    float ReadFloat(uint32 offset) const;

    // Reads the pointer field at `field`; 0 gives *target 0 (allowed only when
    // !required). The target range [target, target + bytes) must lie in the
    // block, aligned to `align`. Records the field for binding.
    bool Pointer(uint32 field, uint64 bytes, uint32 align, bool required, uint32* target, const char* what);
    // A zero-terminated string at `offset` inside the block; *end receives the
    // offset of its terminator.
    bool String(uint32 offset, uint32* end, const char* what);

    bool CheckGroup();
    bool CheckStreamGroups();
    bool CheckSymbols();
    int64 BSPChildIndex(uint32 nodes, uint32 field) const;
    bool CheckBSP(uint32 nodes, uint32 count, uint32 numChildren, uint32 numSubCells, const char* owner);
    bool CheckCell(uint32 index);
    bool CheckPortals(uint32 index, uint32 cellData, uint32 header);
    bool CheckOccluders(uint32 index, uint32 cellData, uint32 header);
    bool CheckHierarchy();
    bool CheckLink(uint32 link, const char* owner, bool portal);
    bool CountStreamUse(uint32 streamGroup, uint32 cell);
    // A run of `count` terrain-group records and the objects they name.
    bool CheckTerrainRecords(uint32 records, uint32 count, const char* what);
    bool CheckTerrainObject(uint32 object);
    bool CheckImfReference(uint32 ref);
    bool CheckCellMesh(uint32 mesh, uint32 cell);
    void Apply();

    uint8* m_block;
    uint32 m_size;
    uint32 m_oldBase;   // address the block was bound at (0: offsets)
    bool m_wasBound;

    uint32 m_record;
    uint32 m_header;
    uint32 m_numCells;
    uint32 m_numTopLevel;
    uint32 m_numSymbols;
    uint32 m_symbols;       // offset of the symbol offsets
    uint32 m_streamGroups;
    uint32 m_numStreamGroups;
    uint32 m_cellArray;

    Array<Fix> m_fixes;
    Array<uint32> m_symbolFixes;   // symbol entries: offset of the entry, target
    Array<uint32> m_parents;       // per cell: parent index + 1, 0 none
    Array<uint32> m_streamUse;     // per stream group: cells naming it
    Array<LinkUse> m_links;
    Array<uint8> m_visited;
};
} // namespace kiv
