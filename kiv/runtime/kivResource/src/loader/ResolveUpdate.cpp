#include "kivResource/ResolveUpdate.h"

#include "loader/ResolveReceiver.h"
#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/DRMFormat.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/SectionBatcher.h"
#include "kivResource/DadezSectionFSLayer.h"
#include "kivSys/GUIComm.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
ResolveObject* s_pUpdateObject = nullptr;

const char* const kUpdateObjectName = "ResolveUpdateGlobalUpdateObject";

ResolveObject* GetOrCreateKeeper()
{
    if (!s_pUpdateObject)
        s_pUpdateObject = Resolve::CreateNamedObject(kUpdateObjectName);
    return s_pUpdateObject;
}

// Appends `entries` to the keeper's release record (one new block).
bool AppendToKeeper(ResolveObject* keeper, const ResolveReleaseEntry* entries, uint32 count)
{
    if (count == 0)
        return true;
    const ResolveReleaseRecord* old = keeper->GetReleaseRecord();
    const uint32 have = old ? old->count : 0;
    ResolveReleaseRecord* grown = ResolveReleaseRecord::Create(have + count);
    if (!grown)
        return false;
    for (uint32 i = 0; i < have; ++i)
        grown->Entries()[i] = old->Entries()[i];
    for (uint32 i = 0; i < count; ++i)
        grown->Entries()[have + i] = entries[i];
    grown->primaryEntry = -1;
    ResolveReleaseRecord::Destroy(ResolveInternal::TakeRecord(keeper));
    ResolveInternal::SetRecord(keeper, grown);
    return true;
}

const ResolveReleaseEntry* FindInRecord(const ResolveReleaseRecord* record, uint32 type, int32 rtr)
{
    for (uint32 i = 0; record && i < record->count; ++i)
        if (record->Entries()[i].sectionType == type && record->Entries()[i].rtrID == rtr)
            return &record->Entries()[i];
    return nullptr;
}

// Moves the resources of `object` into the keeper: a resource the keeper
// holds already drops the object's reference; the others change owner. The
// object's record is emptied; the caller drops its reference to the object.
void MergeIntoKeeper(ResolveObject* keeper, ResolveObject* object)
{
    KIV_ASSERT_MSG(keeper, "pMerged");
    KIV_ASSERT_MSG(object, "pObject");
    if (!keeper || !object)
        return;
    ResolveReleaseRecord* record = ResolveInternal::TakeRecord(object);
    if (!record)
        return;
    const bool archivePath = DadezSectionFSLayer::Get() != nullptr;
    uint32 kept = 0;
    ResolveReleaseEntry* entries = record->Entries();
    for (uint32 i = 0; i < record->count; ++i)
    {
        ResolveReleaseEntry& e = entries[i];
        if (e.rtrID == INVALID_RTRID || e.sectionType == SECTION_EMPTY || e.sectionType >= NUM_SECTION_TYPES)
            continue;
        ResolveSection* handler = GetSectionHandler(e.sectionType);
        if (!handler)
            continue;
        if (const ResolveReleaseEntry* held = FindInRecord(keeper->GetReleaseRecord(), e.sectionType, e.rtrID))
        {
            KIV_ASSERT_MSG(held->id == e.id, "entry.offlineID == pTargetRecord->m_pEntry[j].offlineID");
            if (SECTION_IsUnique(e.sectionType))
            {
                const uint32 count = handler->GetRefCount(e.rtrID);
                SectionBatcher::ReportRefCount(e.sectionType, e.id, count ? count - 1 : 0);
            }
            handler->ReleaseResource(object, e.rtrID);
            continue;
        }
        entries[kept++] = e;
    }
    if (AppendToKeeper(keeper, entries, kept))
    {
        if (!archivePath)
            for (uint32 i = 0; i < kept; ++i)
                GetSectionHandler(entries[i].sectionType)->TransferResource(entries[i].rtrID, keeper, false);
    }
    else
    {
        // Out of memory: the references go back rather than leak.
        record->count = kept;
        record->ReleaseAll(object);
    }
    ResolveReleaseRecord::Destroy(record);
}

void UpdateEnded(void* primary, void* retData1, void* retData2, ResolveObject* object)
{
    KIV_UNUSED(primary);
    KIV_UNUSED(retData2);
    const uint32 updateId = uint32(uintptr_t(retData1));
    MergeIntoKeeper(GetOrCreateKeeper(), object);
    // The update's own reference (taken by its load); the loader holds the
    // object until its completion has finished.
    Resolve::ReleaseHandle(object);
    ResolveUpdate::NotifyGameUpdateEnded(updateId);
}

// A file name from the tool names a DRM below the data root: a relative
// name, or an absolute one inside the root; no ".." component either way.
bool IsSafeUpdateName(const char* name)
{
    if (!name[0])
        return false;
    for (const char* p = name; *p; ++p)
    {
        const bool atStart = p == name || p[-1] == '/' || p[-1] == '\\';
        if (atStart && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '/' || p[2] == '\\'))
            return false;
    }
    const bool absolute = name[0] == '/' || name[0] == '\\' || std::strchr(name, ':');
    if (!absolute)
        return true;
    const char* root = Resolve::GetRoot();
    const size_t n = root ? std::strlen(root) : 0;
    return n > 0 && std::strncmp(name, root, n) == 0;
}

void UpdateFile(uint32 updateId, const char* name, bool forceUpdate)
{
    const uint32 log = GetResolveLogId();
    if (!IsSafeUpdateName(name))
    {
        TraceLogPrintf(log, "ResolveUpdate #%d failed on %s (not a file name below the data root)\n", int(updateId),
                       name);
        ResolveUpdate::NotifyGameUpdateEnded(updateId);
        return;
    }
    if (!g_pFS || !g_pFS->FileExists(name))
    {
        TraceLogPrintf(log, "ResolveUpdate #%d failed on %s\n", int(updateId), name);
        ResolveUpdate::NotifyGameUpdateEnded(updateId);
        return;
    }
    if (Resolve::Find(name))
    {
        // Loading a known name only shares the object: no load would complete
        // and the tool would wait for ever. Answer at once.
        TraceLogPrintf(log, "ResolveUpdate #%d: %s is loaded under that name already; nothing reloaded\n",
                       int(updateId), name);
        ResolveUpdate::NotifyGameUpdateEnded(updateId);
        return;
    }
    TraceLogPrintf(log, "ResolveUpdate #%d: found %s\n", int(updateId), name);
    Resolve::Load(name, &UpdateEnded, reinterpret_cast<void*>(uintptr_t(updateId)), nullptr, nullptr, nullptr,
                  nullptr, forceUpdate, 3, false);
}

void KeepResource(const uint8* payload, uint32 length)
{
    if (length < 12)
    {
        TraceLogPrintf(GetResolveLogId(), "ResolveUpdate: keep request of %u bytes is too short; ignored\n",
                       unsigned(length));
        return;
    }
    uint32 words[3];
    std::memcpy(words, payload, 12);
    const uint32 type = words[0], id = words[1], resourceType = words[2];
    ResolveSection* handler = type < NUM_SECTION_TYPES ? GetSectionHandler(type) : nullptr;
    if (!handler)
    {
        // The tool's word, not a programming error of the game: logged only.
        TraceLogPrintf(GetResolveLogId(), "ResolveUpdate: section type %u has no handler; keep request ignored\n",
                       unsigned(type));
        return;
    }
    const int32 rtr = handler->FindResource(id);
    if (rtr == INVALID_RTRID)
    {
        TraceLogPrintf(GetResolveLogId(),
                       "Error: The RazeRED requested to let the life time of resource id \"%d\" of section type \"%d\" "
                       "be handled by the global resource refresh resolve object, but the resource is currently not "
                       "loaded!",
                       int(id), int(type));
        return;
    }
    ResolveObject* keeper = GetOrCreateKeeper();
    if (!keeper)
        return;
    if (const ResolveReleaseEntry* held = FindInRecord(keeper->GetReleaseRecord(), type, rtr))
        if (held->id == id)
            return;
    bool skip = false;
    const int32 started = handler->StartResource(id, resourceType, 0, 0, skip);
    if (started == INVALID_RTRID)
    {
        TraceLogPrintf(GetResolveLogId(),
                       "Error: The RazeRED requested to let the life time of resource id \"%d\" of section type \"%d\" "
                       "be handled by the global resource refresh resolve object, but an error occurred in the "
                       "StartResource() function",
                       int(id), int(type));
        return;
    }
    KIV_ASSERT_MSG(skip, "bSkip");
    KIV_ASSERT_MSG(started == rtr, "runtimeResourceID == rtrID");
    if (!DadezSectionFSLayer::Get())
    {
        const ResolveReleaseEntry entry = {started, uint16(type), 0, id};
        if (!AppendToKeeper(keeper, &entry, 1))
        {
            handler->ReleaseResource(started);
            return;
        }
    }
    const uint32 count = handler->GetRefCount(started);
    SectionBatcher::ReportRefCount(type, id, count > 4095 ? 4095 : count);
}
} // namespace

namespace ResolveUpdate
{
void Init()
{
    KIV_ASSERT_MSG(!s_pUpdateObject, "!s_pUpdateObject");
    if (g_guiComm)
        g_guiComm->AddCallback(&OnToolMessage);
}

void Shutdown()
{
    if (g_guiComm)
        g_guiComm->RemoveCallback(&OnToolMessage);
    Resolve::ReleaseHandle(s_pUpdateObject);
    s_pUpdateObject = nullptr;
}

ResolveObject* GetUpdateObject()
{
    return s_pUpdateObject;
}

void NotifyGameUpdateEnded(uint32 updateId)
{
    TraceLogPrintf(GetResolveLogId(), "ResolveUpdate::NotifyGameUpdateEnded %d\n", int(updateId));
    if (GUIComm* link = GUIComm::GetConnected())
        link->SendMessage(kMsgUpdate, updateId);
}

int OnToolMessage(const SkarnGuiMsg* msg, const void* payload)
{
    if (!msg)
        return kGUICallbackNotMine;
    const uint8* bytes = static_cast<const uint8*>(payload);
    const uint32 length = bytes ? msg->length : 0;
    switch (msg->id)
    {
    case kMsgKeepResource:
        KeepResource(bytes, length);
        return kGUICallbackHandled;
    case kMsgUpdate:
    case kMsgForceUpdate:
    {
        // The name ends at its terminator or at the payload's end.
        char name[260];
        const uint32 n = length < sizeof(name) - 1 ? length : uint32(sizeof(name) - 1);
        if (n)
            std::memcpy(name, bytes, n);
        name[n] = '\0';
        UpdateFile(msg->type, name, msg->id == kMsgForceUpdate);
        return kGUICallbackHandled;
    }
    default:
        return kGUICallbackNotMine;
    }
}
} // namespace ResolveUpdate
} // namespace kiv
