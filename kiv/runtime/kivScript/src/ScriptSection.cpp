// The script section handler: script types made, filled, handed to the
// package loader and released per section id.
#include "kivScript/ScriptSection.h"

#include "kivScript/DebugManager.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/Sound.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"

#include <string.h>

namespace kiv
{
ScriptSection* ScriptSection::s_instance = nullptr;
ScriptSection::PreReloadHook ScriptSection::s_preReloadHook = nullptr;

namespace
{
TraceLog& SectionLog()
{
    static TraceLog s_log("kivScriptSection", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
// Registered before main so the channel is listed from the start.
const bool s_logRegistered = (SectionLog(), true);

uint32 MapTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/ScriptSection/Container/HashMap");
    return s_tag;
}

int LogId()
{
    return SectionLog().GetIndex();
}
} // namespace

ScriptSection::ScriptSection() : m_scripts(MapTag(), true, 1024)
{
    KIV_UNUSED(s_logRegistered);
    KIV_ASSERT_MSG(!s_instance, "one script section handler");
    s_instance = this;
}

ScriptSection::~ScriptSection()
{
    if (s_instance == this)
    {
        s_instance = nullptr;
        if (GetSectionsReadyHook() == &ScriptSection::LinkHook)
            SetSectionsReadyHook(nullptr);
    }
}

bool ScriptSection::Install()
{
    ScriptSection* section = KIV_NEW(ScriptSection, GetResolveMemTag());
    if (!section)
        return false;
    // The entry replaced kept script bytes unread; nothing refers to it once
    // the table holds the new handler.
    ResolveSection* old = GetSectionHandler(SECTION_SCRIPT);
    SetSectionHandler(SECTION_SCRIPT, section);
    if (old)
        KIV_DELETE(old);
    SetSectionsReadyHook(&ScriptSection::LinkHook);
    return true;
}

void ScriptSection::LinkHook()
{
    if (PackageBinaryLoader* loader = PackageBinaryLoader::Get())
        if (loader->GetNumPending())
            loader->Link();
}

void ScriptSection::SetPreReloadHook(PreReloadHook hook)
{
    s_preReloadHook = hook;
}

ScriptType* ScriptSection::Find(uint32 id, uint32* size)
{
    auto it = m_scripts.find(id);
    if (it == m_scripts.end())
        return nullptr;
    RCObject* object = it.value().m_handle.IsEmpty() ? nullptr : it.value().m_handle.Get();
    if (!object)
    {
        m_scripts.erase(it);
        return nullptr;
    }
    if (size)
        *size = it.value().m_size;
    return static_cast<ScriptType*>(object);
}

ScriptType* ScriptSection::FindScriptById(uint32 id)
{
    return s_instance ? s_instance->Find(id) : nullptr;
}

ScriptType* ScriptSection::GetScript(uint32 id, const char* kindName, const Symbol& requiredBase)
{
    ScriptType* type = FindScriptById(id);
    if (!type || !type->m_loaded)
    {
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Could not find %s script with runtime ID %d\n",
                       kindName ? kindName : "", int(id));
        return nullptr;
    }
    if (!requiredBase.empty() && !type->IsA(requiredBase))
    {
        NameTuple name = type->GetName();
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Script %s/%s must inherit from %s\n",
                       type->GetPackageName().c_str(), name.str.c_str(), requiredBase.c_str());
        return nullptr;
    }
    return type;
}

void ScriptSection::Remove(uint32 id)
{
    if (!s_instance)
        return;
    auto it = s_instance->m_scripts.find(id);
    if (it != s_instance->m_scripts.end())
        s_instance->m_scripts.erase(it);
}

void ScriptSection::RemoveType(uint32 id, const ScriptType* type)
{
    if (!s_instance)
        return;
    auto it = s_instance->m_scripts.find(id);
    // A reload may have filed a new type under the id already: leave it.
    if (it != s_instance->m_scripts.end() && !it.value().m_handle.IsEmpty() && it.value().m_handle.Get() == type)
        s_instance->m_scripts.erase(it);
}

ScriptType* ScriptSection::Create(uint32 id, uint16 version, uint32 size)
{
    // A record shorter than its fixed header cannot be a script type; the
    // section is skipped rather than given a block its data do not fill.
    if (size < sizeof(ScriptType::StreamData))
    {
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(),
                       "Script resource %u rejected: %u bytes is shorter than a type record\n", unsigned(id),
                       unsigned(size));
        return nullptr;
    }
    ScriptType* type = KIV_NEW(ScriptType, ScriptMemTags::Script(), size);
    if (type && !type->HasRecord())
    {
        type->AddRef(); // the first reference, whose release destroys it
        type->Release();
        type = nullptr;
    }
    if (!type)
        return nullptr;
    type->m_resourceId = id;
    type->m_resourceTag = version;
    Entry entry;
    entry.m_handle.Assign(type);
    entry.m_size = size;
    auto it = m_scripts.find(id);
    if (it != m_scripts.end())
        it.value() = entry;
    else
        m_scripts.insert(id, entry);
    if (PackageBinaryLoader* loader = PackageBinaryLoader::Get())
        loader->RegisterRecord(type, size);
    if (DebugManager* debugger = DebugManager::s_pInstance)
        debugger->RegisterScript(id, type);
    return type;
}

void ScriptSection::Drop(ScriptType* type, uint32 count)
{
    if (count >= type->GetRefCount())
    {
        // The type goes out of its package now; it is deleted by its unload
        // check once nothing holds it and no live dependent needs it.
        if (PackageBinaryLoader* loader = PackageBinaryLoader::Get())
            loader->UnloadScriptType(type);
        if (DebugManager* debugger = DebugManager::s_pInstance)
            debugger->UnregisterScript(type->m_resourceId);
    }
    for (uint32 i = 0; i < count; ++i)
        type->Release();
}

int32 ScriptSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    ScriptType* type = Find(id);
    if (type)
        alreadyResident = true;
    else
    {
        type = Create(id, version, size);
        if (!type)
        {
            alreadyResident = true; // nothing to read into
            return INVALID_RTRID;
        }
    }
    type->AddRef();
    TraceLogPrintf(LogId(), "ScriptSection::StartResource %d (new refcount: %d)\n", int(id),
                   int(type->GetRefCount()));
    return int32(id);
}

void ScriptSection::UpdateResource(int32 rtrID, const DRMSectionHeader& header)
{
    ScriptType* old = Find(uint32(rtrID));
    KIV_ASSERT_MSG(old != 0, "script != 0");
    if (!old)
        return;
    const uint32 count = old->GetRefCount();
    Drop(old, count);
    ScriptType* type = Create(uint32(rtrID), uint16(header.versionID), header.dataSize);
    if (!type)
    {
        Remove(uint32(rtrID));
        return;
    }
    for (uint32 i = 0; i < count; ++i)
        type->AddRef();
}

void ScriptSection::ReleaseResource(int32 rtrID)
{
    ScriptType* type = Find(uint32(rtrID));
    KIV_ASSERT_MSG(type != 0, "script != 0");
    if (!type)
        return;
    TraceLogPrintf(LogId(), "ScriptSection::ReleaseResource %d (old refcount: %d)\n", int(rtrID),
                   int(type->GetRefCount()));
    if (PackageBinaryLoader* loader = PackageBinaryLoader::Get())
        loader->RemovePending(type);
    if (type->GetRefCount() == 1)
    {
        SOUND_ResourceUnloaded(uint32(rtrID), 0);
        Remove(uint32(rtrID));
    }
    Drop(type, 1);
}

uint32 ScriptSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    uint32 recordSize = 0;
    ScriptType* type = Find(uint32(rtrID), &recordSize);
    KIV_ASSERT_MSG(type != 0, "script != 0");
    if (!type)
        return size;
    TraceLogPrintf(LogId(), "ScriptSection::HandleResourceData %d\n", int(rtrID));
    if (offset >= recordSize)
        return 0;
    const uint32 n = size < recordSize - offset ? size : recordSize - offset;
    memcpy(reinterpret_cast<uint8*>(type->GetStreamData()) + offset, data, n);
    return n;
}

void ScriptSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
}

void ScriptSection::HandleResourceCancel(int32 rtrID)
{
    TraceLogPrintf(LogId(), "ScriptSection::HandleResourceCancel(%d)", int(rtrID));
    ScriptType* type = Find(uint32(rtrID));
    if (!type)
    {
        TraceLogPrintf(LogId(),
                       "ScriptSection::HandleResourceCancel(%d) on script that as already been garbage collected!\n",
                       int(rtrID));
        return;
    }
    // Another file still holding the type keeps it filed: only the cancelled
    // file's reference goes, so the other's later release still finds it.
    KIV_ASSERT_MSG(type->GetRefCount() == 1, "script->GetRefCount() == 1");
    if (type->GetRefCount() == 1)
        Remove(uint32(rtrID));
    Drop(type, 1);
}

void ScriptSection::HandleResourceReady(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    ScriptType* type = Find(uint32(rtrID));
    if (!type)
    {
        KIV_ASSERTF(false, "HandleResourceReady: Cannot find script 0x%x", unsigned(rtrID));
        return;
    }
    PackageBinaryLoader* loader = PackageBinaryLoader::Get();
    // A type already accepted (shared by a second file) is not loaded twice.
    if (loader && loader->IsAcceptedType(type))
        return;
    // The record is checked when the loader links the file; until then
    // nothing in it is trusted, its name included, so the type is marked
    // loaded by the loader once it is accepted.
    if (!loader || !loader->LoadScriptType(type))
    {
        TraceLogPrintf(LogId(), "ScriptSection::HandleResourceEnd rtrID %d was rejected\n", int(rtrID));
        return;
    }
    TraceLogPrintf(LogId(), "ScriptSection::HandleResourceEnd rtrID %d is %s\n", int(rtrID), "queued for linking");
}

bool ScriptSection::SupportsResourceUpdates(const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    return true;
}

void* ScriptSection::GetBaseResourcePointer(int32 rtrID)
{
    TraceLogPrintf(LogId(), "ScriptSection::GetBaseResourcePointer %d\n", int(rtrID));
    return Find(uint32(rtrID));
}

void* ScriptSection::GetRelocationBase(int32 rtrID)
{
    ScriptType* type = Find(uint32(rtrID));
    return type ? type->GetStreamData() : nullptr;
}

uint32 ScriptSection::GetResourceSize(int32 rtrID)
{
    KIV_UNUSED(rtrID);
    return 0;
}

uint32 ScriptSection::GetRefCount(int32 rtrID)
{
    TraceLogPrintf(LogId(), "ScriptSection::GetRefCount %d\n", int(rtrID));
    ScriptType* type = Find(uint32(rtrID));
    return type ? type->GetRefCount() : 0;
}

uint32 ScriptSection::GetRefCountById(uint32 id)
{
    return GetRefCount(int32(id));
}

uint16 ScriptSection::GetResourceVersion(int32 rtrID)
{
    ScriptType* type = Find(uint32(rtrID));
    return type ? type->m_resourceTag : 0;
}

int32 ScriptSection::FindResource(uint32 id)
{
    TraceLogPrintf(LogId(), "ScriptSection::FindResource %d\n", int(id));
    return Find(id) ? int32(id) : INVALID_RTRID;
}

void ScriptSection::BeginResourceUpdates()
{
#if KIV_DEVELOPMENT
    // The tool sets its breakpoints again on the new types.
    if (DebugManager* debugger = DebugManager::s_pInstance)
        debugger->ClearAllBreakpoints();
    if (s_preReloadHook)
        s_preReloadHook();
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->BeginPackageReload();
#endif
}

void ScriptSection::EndResourceUpdates()
{
#if KIV_DEVELOPMENT
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->EndPackageReload();
#endif
}
} // namespace kiv
