#include "kivResource/ShaderLibSection.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/RenderDeviceInterface.h"

#include "loader/ResourceLog.h"
#include "sections/SharedSectionEntries.h"

#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
// An earlier library of an entry, kept alive until the entry goes.
struct RetiredLink
{
    IShaderLib* library;
    RetiredLink* next;
};

struct ShaderLibEntry
{
    uint32 id;
    IShaderLib* library;
    uint32 refCount;
    uint32 size;
    RetiredLink* retired;
    uint16 version;
};

typedef HashMap<uint32, ShaderLibEntry> ShaderLibDB;

// Lives with the handler: made by its constructor, emptied and freed by its
// destructor.
ShaderLibDB* s_ShaderLibDB;

uint32 ShaderLibDBTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/ShaderLibSection/Container/HashMap");
    return s_tag;
}

SharedSectionEntries<ShaderLibEntry> ShaderLibEntries()
{
    return {s_ShaderLibDB, "it != s_ShaderLibDB.end()"};
}

ShaderLibEntry* ShaderLibFind(uint32 id)
{
    return ShaderLibEntries().Find(id);
}

// The entry of `rtrID`, asserting "it != s_ShaderLibDB.end()" when absent.
ShaderLibEntry* ShaderLibGet(int32 rtrID)
{
    return ShaderLibEntries().Get(rtrID);
}

void ShaderLibFreeEntry(ShaderLibEntry& e)
{
    if (e.library)
        e.library->Release();
    for (RetiredLink* link = e.retired; link;)
    {
        RetiredLink* next = link->next;
        if (link->library)
            link->library->Release();
        KIV_DELETE(link);
        link = next;
    }
    e.library = nullptr;
    e.retired = nullptr;
}
} // namespace

ShaderLibSection::ShaderLibSection()
{
    KIV_ASSERT_MSG(!s_ShaderLibDB, "one shader library handler");
    if (!s_ShaderLibDB)
        s_ShaderLibDB = KIV_NEW(ShaderLibDB, ShaderLibDBTag(), ShaderLibDBTag(), true, 17);
}

ShaderLibSection::~ShaderLibSection()
{
    if (!s_ShaderLibDB)
        return;
    // Libraries of files never unloaded (reported as leaks by the loader).
    for (auto it = s_ShaderLibDB->begin(); it != s_ShaderLibDB->end(); ++it)
        ShaderLibFreeEntry(it.value());
    KIV_DELETE(s_ShaderLibDB);
    s_ShaderLibDB = nullptr;
}

int32 ShaderLibSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    if (ShaderLibEntry* e = ShaderLibFind(id))
    {
        ++e->refCount;
        alreadyResident = true;
        return int32(id);
    }
    alreadyResident = true;
    RenderDevice* device = RenderDevice::Get();
    if (!device)
    {
        // As for render resources: a program without a renderer skips these.
        TraceLogPrintf(GetResolveLogId(), "no render device for shader library %u; section skipped\n", id);
        return INVALID_RTRID;
    }
    if (!s_ShaderLibDB || int32(id) == INVALID_RTRID)
    {
        KIV_RESOLVE_REPORT("shader library %u cannot be made (unusable id); section skipped", id);
        return INVALID_RTRID;
    }
    IShaderLib* library = device->CreateShaderLib(size);
    if (!library)
    {
        KIV_RESOLVE_REPORT("shader library %u (%u bytes) could not be created; section skipped", id, size);
        return INVALID_RTRID;
    }
    const uint32 buckets = s_ShaderLibDB->GetTableSize();
    const ShaderLibEntry entry = {id, library, 1, size, nullptr, version};
    if (s_ShaderLibDB->insert(id, entry) == s_ShaderLibDB->end())
    {
        KIV_RESOLVE_REPORT("out of memory for shader library %u; section skipped", id);
        library->Release();
        return INVALID_RTRID;
    }
    if (s_ShaderLibDB->GetTableSize() > buckets)
        TraceLogPrintf(GetResolveLogId(), "s_ShaderLibDB grew to bucket count %d\n",
                       int(s_ShaderLibDB->GetTableSize()));
    alreadyResident = false;
    return int32(id);
}

void ShaderLibSection::UpdateResource(int32 rtrID, const DRMSectionHeader& header)
{
    ShaderLibEntry* e = ShaderLibGet(rtrID);
    if (!e)
        return;
    if ((header.versionID & 1) == 0)
    {
        e->size = header.dataSize;
        e->version = header.versionID;
        if (e->library)
            e->library->Reset();
        return;
    }
    // Odd version: users may still hold the current library, so it stays
    // alive beside the new one until the entry is released.
    if (e->library)
    {
        RetiredLink* link = KIV_NEW(RetiredLink, ShaderLibDBTag());
        if (!link)
        {
            // Keeping it is better than freeing what someone may hold: refill.
            KIV_RESOLVE_REPORT("out of memory retiring shader library %d; refilled in place", rtrID);
            e->size = header.dataSize;
            e->version = header.versionID;
            e->library->Reset();
            return;
        }
        link->library = e->library;
        link->next = e->retired;
        e->retired = link;
    }
    e->size = header.dataSize;
    e->version = header.versionID;
    RenderDevice* device = RenderDevice::Get();
    e->library = device ? device->CreateShaderLib(header.dataSize) : nullptr;
    if (!e->library)
        KIV_RESOLVE_REPORT("shader library %d (%u bytes) could not be created for its update", rtrID,
                           header.dataSize);
}

void ShaderLibSection::ReleaseResource(int32 rtrID)
{
    ShaderLibEntry* e = ShaderLibGet(rtrID);
    if (!e)
        return;
    KIV_ASSERT_MSG(e->refCount != 0, "refCount");
    if (e->refCount != 0 && --e->refCount != 0)
        return;
    ShaderLibFreeEntry(*e);
    auto it = s_ShaderLibDB->find(uint32(rtrID));
    if (it != s_ShaderLibDB->end())
        s_ShaderLibDB->erase(it);
}

uint32 ShaderLibSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    ShaderLibEntry* e = ShaderLibGet(rtrID);
    if (!e || !e->library)
        return size;
    const uint64 end = uint64(offset) + size;
    if (end > e->size)
    {
        KIV_RESOLVE_REPORT("shader library %d: %u bytes at %u reach past its %u bytes; dropped", rtrID, size, offset,
                           e->size);
        return size;
    }
    e->library->ReceiveData(data, offset, size, end == e->size);
    return size;
}

void ShaderLibSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    ShaderLibGet(rtrID);
}

bool ShaderLibSection::SupportsResourceUpdates(const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    return true;
}

void* ShaderLibSection::GetBaseResourcePointer(int32 rtrID)
{
    ShaderLibEntry* e = rtrID == INVALID_RTRID ? nullptr : ShaderLibFind(uint32(rtrID));
    return e ? e->library : nullptr;
}

uint32 ShaderLibSection::GetResourceSize(int32 rtrID)
{
    return ShaderLibEntries().GetResourceSize(rtrID);
}

uint32 ShaderLibSection::GetRefCount(int32 rtrID)
{
    return ShaderLibEntries().GetRefCount(rtrID);
}

uint32 ShaderLibSection::GetRefCountById(uint32 id)
{
    return ShaderLibEntries().GetRefCountById(id);
}

uint16 ShaderLibSection::GetResourceVersion(int32 rtrID)
{
    return ShaderLibEntries().GetResourceVersion(rtrID);
}

int32 ShaderLibSection::FindResource(uint32 id)
{
    return ShaderLibEntries().FindResource(id);
}

void ShaderLibSection::SetResourceHighlight(uint32 id, bool on)
{
    ShaderLibEntry* e = ShaderLibFind(id);
    if (!e || !e->library)
        return;
    e->library->SetHighlight(on);
    if (RenderDevice* device = RenderDevice::Get())
        device->RaiseHighlightChangeCounter();
}

bool ShaderLibSection::AddRefIfResident(uint32 id)
{
    return ShaderLibEntries().AddRefIfResident(id);
}

uint32 ShaderLibSection::GetNumRetired(uint32 id) const
{
    uint32 n = 0;
    if (ShaderLibEntry* e = ShaderLibFind(id))
    {
        for (RetiredLink* link = e->retired; link; link = link->next)
            ++n;
    }
    return n;
}

uint32 ShaderLibSection::GetNumLibraries() const
{
    return s_ShaderLibDB ? s_ShaderLibDB->size() : 0;
}
} // namespace kiv
