#pragma once
// kiv::MaterialSection (section type 10): material sections become the render
// device's material objects, shared by id with a reference count. The rtrID is
// the section id.
//
// The section's bytes are gathered in a buffer of the render device's aligned
// memory (alignment 4) until the whole file is in; at ready time the material
// takes the buffer over and initialises itself from it. A resident material
// carried again by a file is updated in place when that load asks for updates
// (a fresh buffer streams in and is handed over at ready); otherwise the file
// only takes a reference.
//
// The PC tool can change a material's shader constants live with message 56
// (HandleConstantUpdateMessage): u32 material id, u32 entry count, then that
// many MaterialConstantEntry records.
//
// Section data and tool messages are checked in every build: without a render
// device, or when the device makes no material or no buffer, the section is
// reported and skipped (resident with INVALID_RTRID); a data piece reaching past
// the section is reported and dropped; a constant entry whose pass, table or
// registers do not lie inside the material's bytes is reported and skipped.

#include "kivResource/ResolveSection.h"

#include <cstddef>

namespace kiv
{
class IMaterial;

// One constant change of message 56.
struct MaterialConstantEntry
{
    uint32 passIndex;      // into the pass table at byte 72 of the material data
    uint32 tableSelector;  // 1, 2 or any other value: which constant table of the pass
    uint32 firstRegister;  // four floats per register
    uint32 firstComponent; // float within the register
    uint32 count;          // floats to write, 1..4
    float values[4];
};
static_assert(sizeof(MaterialConstantEntry) == 36, "MaterialConstantEntry is a tool-link record");
static_assert(offsetof(MaterialConstantEntry, values) == 20, "MaterialConstantEntry layout");

class MaterialSection : public ResolveSection
{
public:
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    enum : uint32
    {
        kMsgMaterialConstantUpdate = 56,
        kDataAlignment = 4,
        // Material data layout read by constant updates.
        kPassTableOffset = 72,
        kConstantTable1Offset = 24,
        kConstantTable2Offset = 40,
        kConstantTable3Offset = 52,
    };

    // Creates the material table. One handler at a time.
    MaterialSection();
    // Releases every material still held and the table.
    ~MaterialSection() override;

    int32 StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident) override;
    void UpdateResource(int32 rtrID, const DRMSectionHeader& header) override;
    void ReleaseResource(int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void HandleResourceReady(int32 rtrID, const DRMSectionHeader& header) override;
    bool SupportsResourceUpdates(const DRMSectionHeader& header) override;
    // The material object.
    void* GetBaseResourcePointer(int32 rtrID) override;
    // The buffer still gathering the bytes; null once the material holds them.
    void* GetRelocationBase(int32 rtrID) override;
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    uint16 GetResourceVersion(int32 rtrID) override;
    int32 FindResource(uint32 id) override;
    void SetResourceHighlight(uint32 id, bool on) override;
    bool AddRefIfResident(uint32 id) override;

    // Writes `count` constant entries into material `id`: into its gathering
    // buffer while it has one, else into the material's own bytes. An unknown
    // id fails "it != s_MaterialDB.end()". Returns the number of entries
    // applied (bad entries are reported and skipped).
    static uint32 ApplyConstants(uint32 id, const MaterialConstantEntry* entries, uint32 count);

    // The tool-link callback: false for any message id but 56; for 56 (payload
    // of `length` bytes) it applies the entries to the material and answers
    // true. A payload shorter than its entry count says is reported and
    // nothing is applied.
    static bool HandleConstantUpdateMessage(uint16 messageId, const void* payload, uint32 length);

    // Materials held (for tests and reports).
    static uint32 GetNumMaterials();
};
} // namespace kiv
