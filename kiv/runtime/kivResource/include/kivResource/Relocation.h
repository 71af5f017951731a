#pragma once
// Relocation: turns the offsets and resource ids that a section was built with
// into live addresses and run-time ids, once the section's data is in memory.
//
//   RelocationContext ctx = {sections, rtrIDs, numSections, "levels\\a.drm", &targets};
//   ApplyRelocations(ctx, sectionIndex, table, tableSize);
//
// The table's data comes from the file and is checked entry by entry in every
// build: an entry whose patch location (offset + width) lies outside the
// section's data, whose target lies outside its section, or whose section type
// is not below NUM_SECTION_TYPES is skipped and reported; nothing is ever
// written outside the section. Reports go to the "Resolve" trace channel and,
// in the development build, to the assertion handler.

#include "kivResource/DRMFormat.h"

namespace kiv
{
// The section-handler queries relocation needs, by section type. The resource
// loader answers them from its handler table; a type without a handler answers
// INVALID_RTRID, null and 0.
class IRelocationTargets
{
public:
    // The rtrID of the resident resource `id` of `type`, or INVALID_RTRID.
    virtual int32 FindResource(uint32 type, uint32 id) = 0;
    // The resource's own pointer (what a resource pointer refers to).
    virtual void* GetBaseResourcePointer(uint32 type, int32 rtrID) = 0;
    // Where the resource's stored section bytes are (what offsets count from).
    virtual void* GetRelocationBase(uint32 type, int32 rtrID) = 0;
    // Bytes stored at GetRelocationBase; 0 when the handler does not know.
    virtual uint32 GetResourceSize(uint32 type, int32 rtrID) = 0;

protected:
    ~IRelocationTargets() {}
};

// The running load's view of its file, valid for one ApplyRelocations call.
struct RelocationContext
{
    const DRMSectionHeader* sections;  // the file's section table
    const int32* rtrIDs;               // per section; INVALID_RTRID when not started
    uint32 numSections;
    const char* drmName;               // for reports
    IRelocationTargets* targets;
};

// Applies the relocation table (`tableSize` bytes at `table`) of section
// `sectionIndex` (< ctx.numSections, started, i.e. with a valid rtrID) to its
// stored data. The five entry kinds are applied in file order: internal
// pointers, external pointers, resource ids, short resource ids, resource
// pointers. A table whose size does not match its counts is not applied at all.
// Returns the number of entries reported and not applied (a resource id or a
// required resource pointer that finds nothing is still written, as INVALID_RTRID
// or 0, and counted); 0 when everything applied cleanly. `notApplied`
// (optional) tells whether the table was refused whole (it does not match its
// counts, or it has fix-ups for a section without stored data): the section's
// pointers then stay file offsets. Damaged single entries and missing targets
// do not refuse the table.
uint32 ApplyRelocations(const RelocationContext& ctx, uint32 sectionIndex, const uint8* table, uint32 tableSize,
                        bool* notApplied = nullptr);

// Where the sections read on their own through the archive index live, by
// their unique id (the section loader's table).
class IExternalSectionLookup
{
public:
    // False when no section has `uniqueId`; else its type and rtrID.
    virtual bool FindSection(uint32 uniqueId, uint32& type, int32& rtrID) = 0;

protected:
    ~IExternalSectionLookup() {}
};

// The same for one section read on its own (`section` with resource `rtrID`):
// an external pointer entry's patch word holds, on disk, the unique id of the
// section it points into (bits 0-15 of the entry are not used), looked up in
// `sections`. `name` names the section in reports. Same checks and result as
// ApplyRelocations.
uint32 ApplySectionRelocations(const DRMSectionHeader& section, int32 rtrID, const char* name,
                               IRelocationTargets* targets, IExternalSectionLookup* sections, const uint8* table,
                               uint32 tableSize);
} // namespace kiv
