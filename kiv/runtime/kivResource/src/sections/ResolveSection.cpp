#include "kivResource/ResolveSection.h"

#include "kivResource/AnimationSection.h"
#include "kivResource/EmptySection.h"
#include "kivResource/GenericSection.h"
#include "kivResource/HeldDataSection.h"
#include "kivResource/MaterialSection.h"
#include "kivResource/ObjectSection.h"
#include "kivResource/RenderResourceSection.h"
#include "kivResource/ShaderLibSection.h"
#include "kivResource/VUVDataSection.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/Sound.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// Types whose sections are shared by id across every loaded file.
const bool kUniqueTypes[NUM_SECTION_TYPES] = {false, false, true, false, false, true, true,
                                              true,  true,  true, true,  true,  true, false};

ResolveSection* s_sectionHandlers[NUM_SECTION_TYPES];
Allocator* s_resolveHeap;

template <class T, class... Args>
void Install(uint32 type, Args... args)
{
    SetSectionHandler(type, KIV_NEW(T, GetResolveMemTag(), args...));
}

// Script sections are held until the script module installs its own handler.
void InstallHeldScripts()
{
    // Registered once per process, however often the handlers are made.
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/ScriptSection");
    SetSectionHandler(SECTION_SCRIPT, KIV_NEW(HeldDataSection, GetResolveMemTag(), s_tag));
}
} // namespace

int32 ResolveSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(id);
    KIV_UNUSED(version);
    KIV_UNUSED(size);
    KIV_UNUSED(alreadyResident);
    return INVALID_RTRID;
}

int32 ResolveSection::StartResource(uint32 id, uint32 resourceType, uint16 version, uint32 size,
                                    bool& alreadyResident)
{
    KIV_UNUSED(resourceType);
    return StartResource(id, version, size, alreadyResident);
}

int32 ResolveSection::StartResource(ResolveObject* owner, uint32 id, uint32 resourceType, uint16 version,
                                    uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(owner);
    return StartResource(id, resourceType, version, size, alreadyResident);
}

int32 ResolveSection::StartResourceReload(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(id);
    KIV_UNUSED(version);
    KIV_UNUSED(size);
    alreadyResident = true;
    return INVALID_RTRID;
}

void ResolveSection::UpdateResource(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
    KIV_ASSERT_MSG(false, "false");
}

void ResolveSection::ReleaseResource(int32 rtrID)
{
    KIV_UNUSED(rtrID);
    KIV_ASSERT_MSG(false, "0");
}

void ResolveSection::ReleaseResource(ResolveObject* owner, int32 rtrID)
{
    KIV_UNUSED(owner);
    ReleaseResource(rtrID);
}

void ResolveSection::HandleResourceCancel(int32 rtrID)
{
    ReleaseResource(rtrID);
}

void ResolveSection::HandleResourceCancel(ResolveObject* owner, int32 rtrID)
{
    KIV_UNUSED(owner);
    HandleResourceCancel(rtrID);
}

void ResolveSection::HandleResourceReady(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
}

void ResolveSection::HandleResourcePostReady(int32 rtrID)
{
    KIV_UNUSED(rtrID);
}

bool ResolveSection::SupportsResourceUpdates(const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    return false;
}

bool ResolveSection::AcceptsResourceUpdate(const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    return false;
}

void* ResolveSection::GetRelocationBase(int32 rtrID)
{
    return GetBaseResourcePointer(rtrID);
}

uint16 ResolveSection::GetResourceVersion(int32 rtrID)
{
    KIV_UNUSED(rtrID);
    return 0;
}

void ResolveSection::SetResourceOwner(int32 rtrID, ResolveObject* owner)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(owner);
}

void ResolveSection::TransferResource(int32 rtrID, ResolveObject* newOwner, bool flag)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(newOwner);
    KIV_UNUSED(flag);
}

void ResolveSection::BeginResourceUpdates()
{
}

void ResolveSection::EndResourceUpdates()
{
}

void ResolveSection::SetResourceHighlight(uint32 id, bool on)
{
    KIV_UNUSED(id);
    KIV_UNUSED(on);
}

bool ResolveSection::AddRefIfResident(uint32 id)
{
    KIV_UNUSED(id);
    return false;
}

bool ResolveSection::CreateToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size,
                                        uint32 extra1, uint32 extra2)
{
    KIV_UNUSED(id);
    KIV_UNUSED(resourceType);
    KIV_UNUSED(version);
    KIV_UNUSED(size);
    KIV_UNUSED(extra1);
    KIV_UNUSED(extra2);
    return false;
}

bool ResolveSection::ReplaceToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size,
                                         uint32 extra1, uint32 extra2)
{
    return CreateToolResource(id, resourceType, version, size, extra1, extra2);
}

bool SECTION_IsUnique(uint32 type)
{
    KIV_ASSERT_MSG(type < NUM_SECTION_TYPES, "type < NUM_SECTION_TYPES");
    return type < NUM_SECTION_TYPES && kUniqueTypes[type];
}

uint64 GetSectionRoom(uint32 type, int32 rtrID, const void* address)
{
    ResolveSection* handler = type < NUM_SECTION_TYPES && type != SECTION_EMPTY ? GetSectionHandler(type) : nullptr;
    if (!handler || rtrID == INVALID_RTRID)
        return 0;
    const uintptr_t base = reinterpret_cast<uintptr_t>(handler->GetRelocationBase(rtrID));
    const uint32 size = handler->GetResourceSize(rtrID);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return base && at >= base && at - base < size ? uint64(size - (at - base)) : 0;
}

ResolveSection* GetSectionHandler(uint32 type)
{
    KIV_ASSERT_MSG(type < NUM_SECTION_TYPES, "type >= SECTION_GENERAL && type < NUM_SECTION_TYPES");
    return type < NUM_SECTION_TYPES ? s_sectionHandlers[type] : nullptr;
}

void SetSectionHandler(uint32 type, ResolveSection* handler)
{
    KIV_ASSERT_MSG(type < NUM_SECTION_TYPES, "type >= SECTION_GENERAL && type < NUM_SECTION_TYPES");
    if (type < NUM_SECTION_TYPES)
        s_sectionHandlers[type] = handler;
}

namespace
{
SectionsReadyHook s_sectionsReadyHook = nullptr;
} // namespace

void SetSectionsReadyHook(SectionsReadyHook hook)
{
    s_sectionsReadyHook = hook;
}

SectionsReadyHook GetSectionsReadyHook()
{
    return s_sectionsReadyHook;
}

void CreateSectionHandlers()
{
    // The order is the start-up's; types 3 and 4 have no handler.
    Install<EmptySection>(SECTION_EMPTY);
    Install<GenericSection>(SECTION_GENERAL);
    Install<AnimationSection>(SECTION_ANIMATION);
    SetSectionHandler(SECTION_WAVE, SOUND_CreateWaveSection());
    Install<VUVDataSection>(SECTION_VUV_DATA);
    InstallHeldScripts();
    Install<ObjectSection>(SECTION_OBJECT);
    Install<ShaderLibSection>(SECTION_SHADER_LIB);
    Install<MaterialSection>(SECTION_MATERIAL);
    Install<RenderResourceSection>(SECTION_RENDER_MESH, uint32(SECTION_RENDER_MESH));
    Install<RenderResourceSection>(SECTION_TEXTURE, uint32(SECTION_TEXTURE));
    Install<CollisionMeshSection>(SECTION_COLLISION_MESH);
}

void DestroySectionHandlers()
{
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
    {
        if (s_sectionHandlers[type])
        {
            KIV_DELETE(s_sectionHandlers[type]);
            s_sectionHandlers[type] = nullptr;
        }
    }
}

Allocator* GetResolveHeap()
{
    return s_resolveHeap;
}

void SetResolveHeap(Allocator* heap)
{
    KIV_ASSERT_MSG(!heap || !s_resolveHeap, "0 == s_resolveHeap");
    s_resolveHeap = heap;
}
} // namespace kiv
