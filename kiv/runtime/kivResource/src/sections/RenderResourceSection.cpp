#include "kivResource/RenderResourceSection.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/RenderDeviceInterface.h"
#include "kivResource/Resolve.h"

#include "loader/ResourceLog.h"
#include "sections/SharedSectionEntries.h"

#include "kivFile/FileOptions.h"
#include "kivSys/Alloc.h"
#include "kivSys/HashSet.h"

namespace kiv
{
namespace
{
RenderResourceSection* s_pTextureSection;

uint32 RenderDBTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/RenderResourceSection/Container/HashMap");
    return s_tag;
}

template <typename Entry>
SharedSectionEntries<Entry> EntriesOf(const HashMap<uint32, Entry>& db)
{
    return {&db, "it != m_renderResourceDB.end()"};
}

#if KIV_DEVELOPMENT
Option<bool>& ReloadWithoutDadez()
{
    static Option<bool> s_option("kivRender/Performance/Reload textures without DadezFS", false);
    return s_option;
}

void ReloadAllTexturesCommand(CommandOption* option)
{
    KIV_UNUSED(option);
    if (RenderResourceSection* textures = RenderResourceSection::GetTextureSection())
        textures->ReloadTextures();
}

CommandOption s_reloadAllTextures("kivRender/Performance/Reload all textures", &ReloadAllTexturesCommand);
const bool s_renderOptionsRegistered = (ReloadWithoutDadez(), true);
#endif
} // namespace

RenderResourceSection::RenderResourceSection(uint32 sectionType)
    : m_sectionType(sectionType), m_renderResourceDB(RenderDBTag(), true, 1000)
{
    KIV_ASSERT(sectionType == SECTION_TEXTURE || sectionType == SECTION_RENDER_MESH);
    if (sectionType == SECTION_TEXTURE)
        s_pTextureSection = this;
}

RenderResourceSection::~RenderResourceSection()
{
    // What is still here was leaked by files not unloaded (reported by the
    // loader's shut-down); the objects go back to the renderer with the handler.
    for (auto it = m_renderResourceDB.begin(); it != m_renderResourceDB.end(); ++it)
    {
        if (it.value().pResource)
            it.value().pResource->Destroy();
    }
    if (s_pTextureSection == this)
        s_pTextureSection = nullptr;
}

RenderResourceSection* RenderResourceSection::GetTextureSection()
{
    return s_pTextureSection;
}

RenderResourceSection::Entry* RenderResourceSection::Get(int32 rtrID, bool assertPresent) const
{
    return EntriesOf(m_renderResourceDB).Get(rtrID, assertPresent);
}

RenderResource* RenderResourceSection::Create(uint32 resourceType, uint32 size) const
{
    RenderDevice* device = RenderDevice::Get();
    if (!device)
        return nullptr;
    switch (resourceType)
    {
    case kResourceTypeTexture:
        return device->CreateTexture(size);
    case kResourceTypeTerrain:
        return device->CreateRenderTerrain(size);
    case kResourceTypeModel:
        return device->CreateRenderModel(size);
    case kResourceTypeExtra:
        return device->CreateExtraRenderResource(size);
    default:
        KIV_ASSERT_MSG(false, "0");
        return nullptr;
    }
}

void RenderResourceSection::Erase(uint32 id)
{
    auto it = m_renderResourceDB.find(id);
    if (it != m_renderResourceDB.end())
        m_renderResourceDB.erase(it);
}

int32 RenderResourceSection::StartResource(ResolveObject* owner, uint32 id, uint32 resourceType, uint16 version,
                                           uint32 size, bool& alreadyResident)
{
    if (Entry* e = m_renderResourceDB.FindValue(id))
    {
        if (e->refCount != 0xFFFF)
            ++e->refCount;
        alreadyResident = true;
        return int32(id);
    }
    // A section that gets no object is skipped whole: nothing may be written
    // into an object that is not there.
    alreadyResident = true;
    if (int32(id) == INVALID_RTRID)
    {
        KIV_RESOLVE_REPORT("render resource id %u of section type %u is not usable", id, m_sectionType);
        return INVALID_RTRID;
    }
    if (!RenderDevice::Get())
    {
        // A program without a renderer (a tool, a server) loads files whose
        // render sections it cannot use: not a fault of the data.
        TraceLogPrintf(GetResolveLogId(), "no render device for render resource %u (type %u); section skipped\n", id,
                       resourceType);
        return INVALID_RTRID;
    }
    RenderResource* resource = Create(resourceType, size);
    if (!resource)
    {
        KIV_RESOLVE_REPORT("render resource %u of resource type %u (%u bytes) could not be created; section skipped",
                           id, resourceType, size);
        return INVALID_RTRID;
    }
    const uint32 buckets = m_renderResourceDB.GetTableSize();
    const Entry entry = {resource, owner, size, 1, uint16(resourceType), kFlagPending, version};
    if (m_renderResourceDB.insert(id, entry) == m_renderResourceDB.end())
    {
        KIV_RESOLVE_REPORT("out of memory for render resource %u; section skipped", id);
        resource->Destroy();
        return INVALID_RTRID;
    }
    if (m_renderResourceDB.GetTableSize() > buckets)
        TraceLogPrintf(GetResolveLogId(), "m_renderResourceDB type %d grew to bucket count %d\n", int(m_sectionType),
                       int(m_renderResourceDB.GetTableSize()));
    alreadyResident = false;
    return int32(id);
}

int32 RenderResourceSection::StartResourceReload(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(version);
    Entry* e = Get(int32(id));
    if (!e || !e->pResource)
    {
        alreadyResident = true;
        return INVALID_RTRID;
    }
    e->pResource->BeginReload(size);
    e->size = size;
    e->flags = uint8((e->flags | kFlagPending | kFlagReloading) & ~kFlagBit2);
    alreadyResident = false;
    return int32(id);
}

void RenderResourceSection::UpdateResource(int32 rtrID, const DRMSectionHeader& header)
{
    Entry* e = Get(rtrID);
    if (!e || !e->pResource)
        return;
    e->pResource->BeginReload(header.dataSize);
    // The new bytes are read like a fresh load's, so the object is finished at
    // ready time like one, and keeps the new record's size and version.
    e->size = header.dataSize;
    e->version = header.versionID;
    e->flags |= kFlagPending;
}

void RenderResourceSection::ReleaseResource(int32 rtrID)
{
    Entry* e = Get(rtrID);
    if (!e)
        return;
    KIV_ASSERT_MSG(e->refCount != 0, "refCount");
    if (e->refCount != 0 && --e->refCount != 0)
        return;
    if (e->pResource)
        e->pResource->Destroy();
    Erase(uint32(rtrID));
}

void RenderResourceSection::ReleaseResource(ResolveObject* owner, int32 rtrID)
{
    // The owner is remembered only to reload the resource's file; a file that
    // lets go of it may be gone soon.
    Entry* e = Get(rtrID, false);
    if (e && owner && e->owner == owner)
        e->owner = nullptr;
    ReleaseResource(rtrID);
}

uint32 RenderResourceSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    Entry* e = Get(rtrID);
    if (!e)
        return size;
    KIV_ASSERT_MSG(e->pResource, "it->second.pResource");
    if (uint64(offset) + size > e->size)
    {
        KIV_RESOLVE_REPORT("render resource %d: %u bytes at %u reach past its %u bytes; dropped", rtrID, size, offset,
                           e->size);
        return size;
    }
    if (e->pResource && size)
        e->pResource->ReceiveData(data, size, offset);
    return size;
}

void RenderResourceSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    Entry* e = Get(rtrID);
    if (e && (e->flags & kFlagReloading))
    {
        if (e->pResource)
            e->pResource->Finish();
        e->flags &= uint8(~(kFlagPending | kFlagReloading));
    }
}

void RenderResourceSection::HandleResourceCancel(int32 rtrID)
{
    Entry* e = Get(rtrID);
    if (!e)
        return;
    KIV_ASSERT_MSG(e->flags & kFlagPending, "it->second.isPending");
    // Another file may have taken a reference while this one streamed the
    // bytes in; that file keeps the (unfinished) object.
    if (e->refCount > 1)
    {
        --e->refCount;
        return;
    }
    if (e->pResource)
        e->pResource->Destroy();
    Erase(uint32(rtrID));
}

void RenderResourceSection::HandleResourceReady(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    Entry* e = Get(rtrID);
    if (e && (e->flags & kFlagPending))
    {
        if (e->pResource)
            e->pResource->Finish();
        e->flags &= uint8(~kFlagPending);
    }
}

bool RenderResourceSection::SupportsResourceUpdates(const DRMSectionHeader& header)
{
    return header.GetResourceType() == kResourceTypeTexture;
}

bool RenderResourceSection::AcceptsResourceUpdate(const DRMSectionHeader& header)
{
    return header.GetResourceType() == kResourceTypeTexture;
}

void* RenderResourceSection::GetBaseResourcePointer(int32 rtrID)
{
    Entry* e = Get(rtrID, false);
    return e ? e->pResource : nullptr;
}

void* RenderResourceSection::GetRelocationBase(int32 rtrID)
{
    Entry* e = Get(rtrID);
    return e && e->pResource ? e->pResource->GetDataPointer() : nullptr;
}

uint32 RenderResourceSection::GetResourceSize(int32 rtrID)
{
    return EntriesOf(m_renderResourceDB).GetResourceSize(rtrID);
}

uint32 RenderResourceSection::GetRefCount(int32 rtrID)
{
    return EntriesOf(m_renderResourceDB).GetRefCount(rtrID);
}

uint32 RenderResourceSection::GetRefCountById(uint32 id)
{
    return EntriesOf(m_renderResourceDB).GetRefCountById(id);
}

uint16 RenderResourceSection::GetResourceVersion(int32 rtrID)
{
    return EntriesOf(m_renderResourceDB).GetResourceVersion(rtrID);
}

int32 RenderResourceSection::FindResource(uint32 id)
{
    return EntriesOf(m_renderResourceDB).FindResource(id);
}

void RenderResourceSection::SetResourceHighlight(uint32 id, bool on)
{
    Entry* e = m_renderResourceDB.FindValue(id);
    if (!e || !e->pResource)
        return;
    if (e->resourceType == kResourceTypeTexture)
    {
        static_cast<TextureMap*>(e->pResource)->SetHighlight(on);
        if (RenderDevice* device = RenderDevice::Get())
            device->RaiseHighlightChangeCounter();
    }
    else if (e->resourceType == kResourceTypeModel)
        static_cast<RenderMesh*>(e->pResource)->SetHighlight(on);
}

bool RenderResourceSection::AddRefIfResident(uint32 id)
{
    Entry* e = m_renderResourceDB.FindValue(id);
    if (!e || e->refCount == 0 || e->refCount == 0xFFFF)
        return false;
    ++e->refCount;
    return true;
}

bool RenderResourceSection::IsPending(uint32 id) const
{
    Entry* e = m_renderResourceDB.FindValue(id);
    return e && (e->flags & kFlagPending);
}

uint32 RenderResourceSection::ReloadTextures()
{
#if KIV_DEVELOPMENT
    if (RenderDevice* device = RenderDevice::Get())
    {
        if (device->HasWorker())
            device->WaitForWorker();
    }
    const bool archive = FileOptions::AllowDadezArchive();
    if (!archive && !ReloadWithoutDadez())
        return 0;
    // A file holding several textures is read again once.
    HashSet<ResolveObject*> owners(RenderDBTag(), true, 17);
    for (auto it = m_renderResourceDB.begin(); it != m_renderResourceDB.end(); ++it)
    {
        const Entry& entry = it.value();
        KIV_ASSERT_MSG(entry.resourceType == kResourceTypeTexture, "entry.GetIsTexture()");
        if (entry.owner && !(entry.flags & kFlagPending) && !owners.contains(entry.owner))
            owners.insert(entry.owner);
    }
    uint32 asked = 0;
    for (auto it = owners.begin(); it != owners.end(); ++it)
    {
        if (Resolve::ReloadDRM(*it, SECTION_TEXTURE))
            ++asked;
    }
    return asked;
#else
    return 0;
#endif
}
} // namespace kiv
