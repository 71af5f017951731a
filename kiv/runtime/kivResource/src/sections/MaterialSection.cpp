#include "kivResource/MaterialSection.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/RenderDeviceInterface.h"

#include "loader/ResourceLog.h"
#include "sections/SharedSectionEntries.h"

#include "kivSys/Alloc.h"
#include "kivSys/HashMap.h"

#include <cstring>

namespace kiv
{
namespace
{
struct MaterialEntry
{
    uint32 id;
    IMaterial* material;
    // Gathers the section's bytes until ready; null afterwards (the material
    // holds them) or when no buffer could be had.
    uint8* data;
    // The device that made the material and the buffer; both go back to it.
    RenderDevice* device;
    uint32 refCount;
    uint32 size;
    uint16 version;
};

typedef HashMap<uint32, MaterialEntry> MaterialDB;

// Lives with the handler: made by its constructor, emptied and freed by its
// destructor.
MaterialDB* s_MaterialDB;

uint32 MaterialDBTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/MaterialSection/Container/HashMap");
    return s_tag;
}

SharedSectionEntries<MaterialEntry> MaterialEntries()
{
    return {s_MaterialDB, "it != s_MaterialDB.end()"};
}

MaterialEntry* MaterialFind(uint32 id)
{
    return MaterialEntries().Find(id);
}

// The entry of `rtrID`, asserting "it != s_MaterialDB.end()" when absent.
MaterialEntry* MaterialGet(int32 rtrID)
{
    return MaterialEntries().Get(rtrID);
}

void MaterialFreeData(MaterialEntry& e)
{
    if (e.data && e.device)
        e.device->FreeAligned(e.data);
    e.data = nullptr;
}

void MaterialFreeEntry(MaterialEntry& e)
{
    MaterialFreeData(e);
    if (e.material)
        e.material->Release();
    e.material = nullptr;
}

// Reads the 32-bit address stored at `at` bytes into `base`.
uintptr_t ReadAddress(const uint8* base, uint64 at)
{
    uint32 word;
    std::memcpy(&word, base + at, 4);
    return uintptr_t(word);
}

// Applies one entry to the `size` bytes at `base`. The pass records and the
// constant tables are part of the material's own (relocated) bytes, so every
// address read from them must stay inside those bytes: a tool message naming a
// pass or register the material does not have must not write elsewhere.
bool ApplyEntry(uint32 id, uint8* base, uint32 size, const MaterialConstantEntry& c)
{
    if (c.count < 1 || c.count > 4)
    {
        KIV_RESOLVE_REPORT("material %u: constant update of %u floats (1-4 allowed); skipped", id, c.count);
        return false;
    }
    const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
    const uint64 slot = uint64(MaterialSection::kPassTableOffset) + 4ull * c.passIndex;
    if (slot + 4 > size)
    {
        KIV_RESOLVE_REPORT("material %u: pass %u lies outside its %u bytes; constant update skipped", id,
                           c.passIndex, size);
        return false;
    }
    const uint32 tableOffset = c.tableSelector == 1   ? uint32(MaterialSection::kConstantTable1Offset)
                               : c.tableSelector == 2 ? uint32(MaterialSection::kConstantTable2Offset)
                                                      : uint32(MaterialSection::kConstantTable3Offset);
    const uintptr_t pass = ReadAddress(base, slot);
    if (pass < begin || uint64(pass - begin) + tableOffset + 4 > size)
    {
        KIV_RESOLVE_REPORT("material %u: pass %u record is not inside the material; constant update skipped", id,
                           c.passIndex);
        return false;
    }
    const uintptr_t table = ReadAddress(base, uint64(pass - begin) + tableOffset);
    const uint64 first = uint64(c.firstRegister) * 4 + c.firstComponent;
    if (table < begin || uint64(table - begin) + (first + c.count) * 4 > size)
    {
        KIV_RESOLVE_REPORT("material %u: constants %u.%u (+%u) of pass %u table %u are not inside the material; "
                           "constant update skipped",
                           id, c.firstRegister, c.firstComponent, c.count, c.passIndex, c.tableSelector);
        return false;
    }
    std::memcpy(base + (table - begin) + first * 4, c.values, c.count * sizeof(float));
    return true;
}
} // namespace

MaterialSection::MaterialSection()
{
    KIV_ASSERT_MSG(!s_MaterialDB, "one material handler");
    if (!s_MaterialDB)
        s_MaterialDB = KIV_NEW(MaterialDB, MaterialDBTag(), MaterialDBTag(), true, 17);
}

MaterialSection::~MaterialSection()
{
    if (!s_MaterialDB)
        return;
    // Materials of files never unloaded (reported as leaks by the loader).
    for (auto it = s_MaterialDB->begin(); it != s_MaterialDB->end(); ++it)
        MaterialFreeEntry(it.value());
    KIV_DELETE(s_MaterialDB);
    s_MaterialDB = nullptr;
}

int32 MaterialSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    if (MaterialEntry* e = MaterialFind(id))
    {
        ++e->refCount;
        alreadyResident = true;
        return int32(id);
    }
    alreadyResident = true;
    RenderDevice* device = RenderDevice::Get();
    if (!device)
    {
        // As for the other render types: a program without a renderer skips these.
        TraceLogPrintf(GetResolveLogId(), "no render device for material %u; section skipped\n", id);
        return INVALID_RTRID;
    }
    if (!s_MaterialDB || int32(id) == INVALID_RTRID)
    {
        KIV_RESOLVE_REPORT("material %u cannot be made (unusable id); section skipped", id);
        return INVALID_RTRID;
    }
    IMaterial* material = device->CreateMaterial();
    if (!material)
    {
        KIV_RESOLVE_REPORT("material %u could not be created; section skipped", id);
        return INVALID_RTRID;
    }
    uint8* data = static_cast<uint8*>(device->AllocAligned(size, kDataAlignment));
    if (!data)
    {
        KIV_RESOLVE_REPORT("no memory for the %u bytes of material %u; section skipped", size, id);
        material->Release();
        return INVALID_RTRID;
    }
    const uint32 buckets = s_MaterialDB->GetTableSize();
    const MaterialEntry entry = {id, material, data, device, 1, size, version};
    if (s_MaterialDB->insert(id, entry) == s_MaterialDB->end())
    {
        KIV_RESOLVE_REPORT("out of memory for material %u; section skipped", id);
        device->FreeAligned(data);
        material->Release();
        return INVALID_RTRID;
    }
    if (s_MaterialDB->GetTableSize() > buckets)
        TraceLogPrintf(GetResolveLogId(), "s_MaterialDB grew to bucket count %d\n", int(s_MaterialDB->GetTableSize()));
    alreadyResident = false;
    return int32(id);
}

void MaterialSection::UpdateResource(int32 rtrID, const DRMSectionHeader& header)
{
    MaterialEntry* e = MaterialGet(rtrID);
    if (!e)
        return;
    // A buffer not yet handed over would otherwise be lost with its pointer.
    MaterialFreeData(*e);
    e->size = header.dataSize;
    e->version = header.versionID;
    e->data = e->device ? static_cast<uint8*>(e->device->AllocAligned(header.dataSize, kDataAlignment)) : nullptr;
    if (!e->data)
        KIV_RESOLVE_REPORT("no memory for the %u bytes updating material %d; the material keeps its old data",
                           header.dataSize, rtrID);
}

void MaterialSection::ReleaseResource(int32 rtrID)
{
    MaterialEntry* e = MaterialGet(rtrID);
    if (!e)
        return;
    KIV_ASSERT_MSG(e->refCount != 0, "refCount");
    if (e->refCount != 0 && --e->refCount != 0)
        return;
    MaterialFreeEntry(*e);
    auto it = s_MaterialDB->find(uint32(rtrID));
    if (it != s_MaterialDB->end())
        s_MaterialDB->erase(it);
}

uint32 MaterialSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    MaterialEntry* e = MaterialGet(rtrID);
    if (!e || !e->data || !size)
        return size;
    if (uint64(offset) + size > e->size)
    {
        KIV_RESOLVE_REPORT("material %d: %u bytes at %u reach past its %u bytes; dropped", rtrID, size, offset,
                           e->size);
        return size;
    }
    std::memcpy(e->data + offset, data, size);
    return size;
}

void MaterialSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    MaterialGet(rtrID);
}

void MaterialSection::HandleResourceReady(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    MaterialEntry* e = MaterialGet(rtrID);
    if (!e || !e->data)
        return;
    if (e->material)
        e->material->Init(e->data, e->size);
    else
        MaterialFreeData(*e);
    e->data = nullptr;
}

bool MaterialSection::SupportsResourceUpdates(const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    return true;
}

void* MaterialSection::GetBaseResourcePointer(int32 rtrID)
{
    MaterialEntry* e = MaterialGet(rtrID);
    return e ? e->material : nullptr;
}

void* MaterialSection::GetRelocationBase(int32 rtrID)
{
    MaterialEntry* e = MaterialGet(rtrID);
    return e ? e->data : nullptr;
}

uint32 MaterialSection::GetResourceSize(int32 rtrID)
{
    return MaterialEntries().GetResourceSize(rtrID);
}

uint32 MaterialSection::GetRefCount(int32 rtrID)
{
    return MaterialEntries().GetRefCount(rtrID);
}

uint32 MaterialSection::GetRefCountById(uint32 id)
{
    return MaterialEntries().GetRefCountById(id);
}

uint16 MaterialSection::GetResourceVersion(int32 rtrID)
{
    return MaterialEntries().GetResourceVersion(rtrID);
}

int32 MaterialSection::FindResource(uint32 id)
{
    return MaterialEntries().FindResource(id);
}

void MaterialSection::SetResourceHighlight(uint32 id, bool on)
{
    MaterialEntry* e = MaterialFind(id);
    if (!e || !e->material)
        return;
    e->material->SetHighlight(on);
    if (RenderDevice* device = RenderDevice::Get())
        device->RaiseHighlightChangeCounter();
}

bool MaterialSection::AddRefIfResident(uint32 id)
{
    return MaterialEntries().AddRefIfResident(id);
}

uint32 MaterialSection::ApplyConstants(uint32 id, const MaterialConstantEntry* entries, uint32 count)
{
    MaterialEntry* e = MaterialFind(id);
    if (!e)
    {
        KIV_ASSERT_MSG(false, "it != s_MaterialDB.end()");
        return 0;
    }
    uint8* base = e->data ? e->data : (e->material ? static_cast<uint8*>(e->material->GetData()) : nullptr);
    if (!base || !entries)
        return 0;
    uint32 applied = 0;
    for (uint32 i = 0; i < count; ++i)
        applied += ApplyEntry(id, base, e->size, entries[i]) ? 1 : 0;
    return applied;
}

bool MaterialSection::HandleConstantUpdateMessage(uint16 messageId, const void* payload, uint32 length)
{
    if (messageId != kMsgMaterialConstantUpdate)
        return false;
    ResolveSection* pResolveSection = GetSectionHandler(SECTION_MATERIAL);
    KIV_ASSERT_MSG(pResolveSection, "pResolveSection");
    if (!pResolveSection)
        return true;
    const uint8* bytes = static_cast<const uint8*>(payload);
    uint32 id = 0, count = 0;
    if (!bytes || length < 8)
    {
        KIV_RESOLVE_REPORT("material constant update of %u bytes is too short; ignored", length);
        return true;
    }
    std::memcpy(&id, bytes, 4);
    std::memcpy(&count, bytes + 4, 4);
    if (8 + uint64(count) * sizeof(MaterialConstantEntry) > length)
    {
        KIV_RESOLVE_REPORT("material constant update for %u claims %u entries in %u bytes; ignored", id, count,
                           length);
        return true;
    }
    if (pResolveSection->FindResource(id) == INVALID_RTRID)
    {
        // The tool may name a material this game has not loaded.
        TraceLogPrintf(GetResolveLogId(), "material %u is not loaded; constant update ignored\n", id);
        return true;
    }
    for (uint32 i = 0; i < count; ++i)
    {
        // The payload need not be aligned for the records.
        MaterialConstantEntry entry;
        std::memcpy(&entry, bytes + 8 + i * sizeof(MaterialConstantEntry), sizeof(entry));
        ApplyConstants(id, &entry, 1);
    }
    return true;
}

uint32 MaterialSection::GetNumMaterials()
{
    return s_MaterialDB ? s_MaterialDB->size() : 0;
}
} // namespace kiv
