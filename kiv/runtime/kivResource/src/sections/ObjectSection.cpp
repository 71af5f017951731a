#include "kivResource/ObjectSection.h"

#include "kivResource/AnimComponents.h"
#include "kivResource/GameNotifier.h"
#include "kivResource/ObjectTrackerRegistry.h"
#include "kivResource/ObjectTypeHooks.h"
#include "kivResource/Resolve.h"
#include "kivResource/SoftAccessory.h"

#include "sections/ObjectRecord.h"
#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"

#include <algorithm>
#include <cstring>

namespace kiv
{
using namespace objrec;

namespace
{
void* s_currentObject;
bool s_noticeObjectUnloaded;

enum
{
    kSoftAccessoryEntryBytes = 8,
    kMaxToolName = 511,
};

// A float converted to an integer, saturating instead of overflowing.
int32 ToInt(float f)
{
    if (!(f == f))
        return 0;
    if (f >= 2147483647.0f)
        return 0x7FFFFFFF;
    if (f <= -2147483648.0f)
        return int32(0x80000000u);
    return int32(f);
}

ObjectBytes BytesOf(const void* object)
{
    const uint8* begin = static_cast<const uint8*>(object);
    return ObjectBytes{begin, begin + Alloc::GetDefaultAllocator()->GetSize(object)};
}

// Entries of the 16-bit chained list at `list`: each entry's top four bits give
// the number of extra words that follow it; 0xFFFF ends it. A list that starts
// in the object's bytes and runs out of them is damaged: 0.
uint16 CountChainedList(const uint8* list, const ObjectBytes& bytes, uint32 id)
{
    if (!list)
        return 0;
    uint32 count = 0;
    for (uint32 at = 0; count < 0xFFFF; ++count)
    {
        // The whole list read so far, so that a list in the object's bytes
        // cannot walk on into whatever follows them.
        if (!bytes.CanFollow(list, uint64(at) + 2, 2))
        {
            KIV_RESOLVE_REPORT("Object %u: its chained list runs past the object's data; counted as empty", id);
            return 0;
        }
        const uint16 word = Read<uint16>(list, at);
        if (word == 0xFFFF)
            break;
        at += 2 * (1 + (word >> 12));
    }
    return uint16(count);
}

ObjectTracker* FindTracker(int32 rtrID)
{
    ObjectTracker* pObjectTracker = ObjectTrackerRegistry::Get()->TryGetObjectTracker(uint32(rtrID));
    KIV_ASSERT_MSG(pObjectTracker != nullptr, "pObjectTracker != 0");
    if (!pObjectTracker)
        return nullptr;
    KIV_ASSERT_MSG(pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED,
                   "pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED");
    KIV_ASSERT_MSG(pObjectTracker->objectID == uint32(rtrID), "pObjectTracker->objectID == rtrID");
    return pObjectTracker;
}

const char* NameOf(const ObjectTracker* t)
{
    return t->name ? t->name : "";
}

// The design data of `object`, or null when it has none or they cannot be
// followed (reported).
uint8* DesignData(const uint8* object, const ObjectBytes& bytes, uint32 id)
{
    uint8* vuv = ReadPtr(object, kDesignData);
    if (vuv && !bytes.CanFollow(vuv, kDesignBytes))
    {
        KIV_RESOLVE_REPORT("Object %u: its design data are misaligned or run past the object's data; not used", id);
        return nullptr;
    }
    return vuv;
}

// Fills the record's run-time fields from its design data.
void FillFromDesignData(uint8* object, const uint8* vuv, uint32 id)
{
    Write<uint32>(object, 36, 0);
    Write<uint32>(object, 40, 0);
    Write<uint16>(object, 44, Read<uint16>(vuv, 72));
    Write<uint16>(object, kModelCount, Read<uint16>(vuv, kDesignModelCount));
    Write<uint16>(object, kAnimCount, Read<uint16>(vuv, 64));
    Write<uint16>(object, 50, Read<uint16>(vuv, 56));
    WritePtr(object, kModelTable, ReadPtr(vuv, kDesignModelTable));
    WritePtr(object, kAnimList, ReadPtr(vuv, 68));
    Write<uint32>(object, 60, Read<uint32>(vuv, 16));
    Write<uint32>(object, 64, Read<uint32>(vuv, 12));
    const uint32 extra = Read<uint32>(vuv, 172);
    WritePtr(object, 68, extra ? vuv + 76 : nullptr);
    Write<uint32>(object, 72, extra);
    WritePtr(object, kName, nullptr);
    Write<uint16>(object, 84, 0xFFFF);
    Write<uint16>(object, 86, 0xFFFF);
    Write<uint16>(object, 88, 0xFFFF);
    Write<uint16>(object, kChainCount, 0);
    Write<int32>(object, 92, ToInt(Read<float>(vuv, 20)));
    Write<int32>(object, 96, ToInt(Read<float>(vuv, 24)));
    object[100] = vuv[28];
    object[101] = vuv[29];
    Write<uint16>(object, kObjectId, uint16(id));
}

// True when a text can be followed: one in the object's bytes must end there;
// one elsewhere lies in another resident resource and is taken as it is.
bool CanFollowText(const ObjectBytes& bytes, const char* text)
{
    if (!bytes.CanFollow(text, 1, 1))
        return false;
    const uint64 room = bytes.Contains(text) ? uint64(bytes.end - reinterpret_cast<const uint8*>(text))
                                             : Resolve::GetResidentRoom(text);
    return std::memchr(text, 0, size_t(room)) != nullptr;
}

// The soft-accessory records of the design data's list: a block of the count
// followed by the records; the record field points at the first record.
void MakeSoftAccessories(uint8* object, const uint8* vuv, const ObjectBytes& bytes, uint32 id)
{
    const uint32 count = Read<uint32>(vuv, kSoftAccessoryCount);
    if (count == 0)
        return;
    const uint8* entries = ReadPtr(vuv, kSoftAccessoryEntries);
    if (!bytes.CanFollow(entries, uint64(count) * kSoftAccessoryEntryBytes))
    {
        KIV_RESOLVE_REPORT("Object %u: its %u soft accessories are misaligned or run past the object's data; skipped",
                           id, count);
        return;
    }
    // Entries in another resource are bounded only by the address space, so
    // the block's size is checked before it is asked for: no request of half
    // the address space or more can succeed, and below that an allocator's own
    // additions cannot wrap around.
    const uint64 blockBytes = 4 + uint64(count) * sizeof(SoftAccessory);
    uint8* block = blockBytes < 0x80000000u ? static_cast<uint8*>(KIV_ALLOC(
                                                  Alloc::GetDefaultAllocator(), uint32(blockBytes), ObjectMemTag()))
                                            : nullptr;
    if (!block)
    {
        TraceLogPrintf(GetResolveLogId(), "Out of memory for the soft accessories of object %u; skipped\n", id);
        return;
    }
    Write<uint32>(block, 0, count);
    SoftAccessory* records = reinterpret_cast<SoftAccessory*>(block + 4);
    for (uint32 i = 0; i < count; ++i)
    {
        records[i].Clear();
        const char* name = reinterpret_cast<const char*>(ReadPtr(entries, i * kSoftAccessoryEntryBytes));
        const char* file = reinterpret_cast<const char*>(ReadPtr(entries, i * kSoftAccessoryEntryBytes + 4));
        if (!name || !file)
            KIV_RESOLVE_REPORT("Object %u: soft accessory %u lacks its name or file name; left empty", id, i);
        else if (!CanFollowText(bytes, name) || !CanFollowText(bytes, file))
            KIV_RESOLVE_REPORT("Object %u: the names of soft accessory %u run past the object's data; left empty",
                               id, i);
        else
            records[i].SetNames(name, file);
    }
    WritePtr(object, kSoftAccessories, records);
}

void DestroySoftAccessories(uint8* object)
{
    uint8* records = ReadPtr(object, kSoftAccessories);
    if (!records)
        return;
    uint8* block = records - 4;
    const uint32 count = Read<uint32>(block, 0);
    for (uint32 i = 0; i < count; ++i)
        reinterpret_cast<SoftAccessory*>(records)[i].Release();
    KIV_FREE(Alloc::GetDefaultAllocator(), block);
    WritePtr(object, kSoftAccessories, nullptr);
}

// The first model of the object manager's default object, or null.
uint8* DefaultModel()
{
    ObjectTrackerRegistry* manager = ObjectTrackerRegistry::Get();
    const uint32 id = manager->GetDefaultObjectID();
    ObjectTracker* t = id ? manager->TryGetObjectTracker(id) : nullptr;
    if (!t || t->objectStatus != OBJECTTRACKER_LOADED || !t->object)
        return nullptr;
    const uint8* object = static_cast<const uint8*>(t->object);
    const uint8* table = ReadPtr(object, kModelTable);
    if (Read<uint16>(object, kModelCount) == 0 || !BytesOf(object).CanFollow(table, 4))
        return nullptr;
    return ReadPtr(table, 0);
}

struct ListEntry
{
    uint16 key;
    uint16 value;
};

// Sorts the model's list of 4-byte entries by their first 16-bit value.
void SortModelList(const uint8* model, const ObjectBytes& bytes, const char* name, uint32 slot)
{
    uint8* list = ReadPtr(model, kModelEntryList);
    if (!list)
        return;
    const uint32 entries = bytes.CanFollow(list, 8) ? Read<uint32>(list, 0) : 0;
    if (!bytes.CanFollow(list, 8 + uint64(entries) * 4))
    {
        KIV_RESOLVE_REPORT("Object '%s': the list of model %u is misaligned or runs past the object's data; not sorted",
                           name, slot);
        return;
    }
    if (entries >= 2)
    {
        ListEntry* begin = reinterpret_cast<ListEntry*>(list + 8);
        std::stable_sort(begin, begin + entries, [](const ListEntry& a, const ListEntry& b) { return a.key < b.key; });
    }
}

void CheckModels(uint8* object, const ObjectBytes& bytes, const char* name)
{
    const uint32 count = Read<uint16>(object, kModelCount);
    uint8* table = ReadPtr(object, kModelTable);
    if (!count || !table)
        return;
    if (!bytes.CanFollow(table, uint64(count) * 4))
    {
        KIV_RESOLVE_REPORT("Object '%s': its model table is misaligned or runs past the object's data; no models",
                           name);
        Write<uint16>(object, kModelCount, 0);
        WritePtr(object, kModelTable, nullptr);
        return;
    }
    for (uint32 i = 0; i < count; ++i)
    {
        uint8* model = ReadPtr(table, i * 4);
        for (uint32 j = i + 1; j < count; ++j)
        {
            if (model && model == ReadPtr(table, j * 4))
                FatalError("FATAL ERROR: object '%s' is has duplicated models in slot %d and %d", name, int(i),
                           int(j));
        }
        if (!model || !bytes.CanFollow(model, kModelBytes))
        {
            if (!model)
                KIV_RESOLVE_REPORT("Object '%s' is missing model '%d' (out of %d models)!\n", name, int(i),
                                   int(count));
            else
                KIV_RESOLVE_REPORT("Object '%s': model %d is misaligned or runs past the object's data; the default "
                                   "model is used",
                                   name, int(i));
            // The default object's models were checked when it loaded.
            WritePtr(table, i * 4, DefaultModel());
            continue;
        }
        const uint32 version = Read<uint32>(model, kModelVersion);
        if (version != uint32(ObjectSection::kModelVersion))
        {
            FatalError("FATAL ERROR: model version (%X) for object '%s' does not match the game version (%X)!\n",
                       version, name, uint32(ObjectSection::kModelVersion));
            continue;
        }
        SortModelList(model, bytes, name, i);
    }
}

void ResolveAnimations(uint8* object, const ObjectBytes& bytes, uint32 id)
{
    const uint32 count = Read<uint16>(object, kAnimCount);
    uint8* list = ReadPtr(object, kAnimList);
    if (!count || !list)
        return;
    if (!bytes.CanFollow(list, uint64(count) * 4, 2))
    {
        KIV_RESOLVE_REPORT("Object %u: its animation list is misaligned or runs past the object's data; no animations",
                           id);
        Write<uint16>(object, kAnimCount, 0);
        WritePtr(object, kAnimList, nullptr);
        return;
    }
    ANITRACKER_ResolveAnimList(list, count);
}

// Tool messages 20 (loaded) and 21 (dumped): the header's type word is the
// record's field 36; the payload is the u32 object id and the name with its 0.
void SendObjectMessage(uint16 messageId, const uint8* object, uint32 id, const char* name)
{
#if KIV_DEVELOPMENT
    GUIComm* link = GUIComm::GetConnected();
    if (!link)
        return;
    uint8 payload[4 + kMaxToolName + 1];
    const uint32 length = uint32(strnlen(name, kMaxToolName));
    Write<uint32>(payload, 0, id);
    std::memcpy(payload + 4, name, length);
    payload[4 + length] = 0;
    link->SendMessage(messageId, Read<uint32>(object, kToolType), uint16(length + 5), payload);
#else
    KIV_UNUSED(messageId);
    KIV_UNUSED(object);
    KIV_UNUSED(id);
    KIV_UNUSED(name);
#endif
}

// Every file that holds an object names itself its owner when it completes; a
// file that lets go while others still hold the object must not stay recorded,
// or the tracker would point at a freed file.
void ForgetOwner(int32 rtrID, const ResolveObject* owner)
{
    ObjectTracker* t = rtrID == INVALID_RTRID ? nullptr : ObjectTrackerRegistry::Get()->TryGetObjectTracker(uint32(rtrID));
    if (t && owner && t->resolveObject == owner)
        t->resolveObject = nullptr;
}

bool ToolLinkConnected()
{
#if KIV_DEVELOPMENT
    return GUIComm::GetConnected() != nullptr;
#else
    return false;
#endif
}

void LogObject(const char* what, const char* name, int32 id)
{
    if (ToolLinkConnected())
        TraceLogPrintf(GetResolveLogId(),
                       "%s: '$<Link Caption=\"%s\" Category=\"object\" ObjectName=\"%s\" />$' (id = %d)\n", what,
                       name, name, id);
    else
        TraceLogPrintf(GetResolveLogId(), "%s: %s (id = %d)\n", what, name, id);
}
} // namespace

ObjectSection::ObjectSection()
{
    ObjectMemTag();
}

int32 ObjectSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(version);
    ObjectTrackerRegistry* manager = ObjectTrackerRegistry::Get();
    if (ObjectTracker* pObjectTracker = manager->TryGetObjectTracker(id))
    {
        KIV_ASSERT_MSG(pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED,
                       "pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED");
        KIV_ASSERT_MSG(pObjectTracker->objectID == id, "pObjectTracker->objectID == rtrID");
        ++pObjectTracker->resolveRefcount;
        alreadyResident = true;
        return int32(id);
    }
    alreadyResident = false;
    if (size < uint32(kMinObjectSize) || int32(id) == INVALID_RTRID)
    {
        KIV_RESOLVE_REPORT("Object %u: section of %u bytes is too small (size >= sizeof(Object))", id, size);
        alreadyResident = true;
        return INVALID_RTRID;
    }
    void* object = KIV_ALLOC(Alloc::GetDefaultAllocator(), size, ObjectMemTag());
    ObjectTracker* pObjectTracker = object ? manager->CreateObjectTracker(id) : nullptr;
    if (!pObjectTracker)
    {
        if (object)
            KIV_FREE(Alloc::GetDefaultAllocator(), object);
        TraceLogPrintf(GetResolveLogId(), "Out of memory for object %u (%u bytes); its data are skipped\n", id,
                       size);
        alreadyResident = true;
        return INVALID_RTRID;
    }
    KIV_ASSERT_MSG(pObjectTracker->object == nullptr, "pObjectTracker->object == 0");
    // Cleared to its usable size: the checked reads may reach past the section.
    std::memset(object, 0, Alloc::GetDefaultAllocator()->GetSize(object));
    pObjectTracker->name = nullptr;
    pObjectTracker->object = object;
    pObjectTracker->objectStatus = OBJECTTRACKER_LOADING;
    pObjectTracker->resolveRefcount = 1;
    return int32(id);
}

uint32 ObjectSection::HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset)
{
    ObjectTracker* pObjectTracker = FindTracker(rtrID);
    if (!pObjectTracker || !pObjectTracker->object)
        return size;
    const uint32 capacity = Alloc::GetDefaultAllocator()->GetSize(pObjectTracker->object);
    const bool fits = uint64(offset) + size <= capacity;
    KIV_ASSERT_MSG(fits, "offset + dataSize <= Alloc::Get()->AllocSize(pObjectTracker->object)");
    if (fits && size)
        std::memcpy(static_cast<uint8*>(pObjectTracker->object) + offset, data, size);
    return size;
}

void ObjectSection::HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(rtrID);
    KIV_UNUSED(header);
}

void ObjectSection::HandleResourceReady(int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(header);
    ObjectTracker* pObjectTracker = FindTracker(rtrID);
    if (!pObjectTracker || !pObjectTracker->object)
        return;
    const uint32 id = uint32(rtrID);
    uint8* object = static_cast<uint8*>(pObjectTracker->object);
    const ObjectBytes bytes = BytesOf(object);
    // The fields that own blocks start empty whatever the file put there, so
    // that the release frees only what was made here.
    WritePtr(object, kBoneSetLists, nullptr);
    Write<uint16>(object, kMaxBoneSetRuns, 0);
    WritePtr(object, kSoftAccessories, nullptr);
    // The name is the object manager's to set; the file's word is not a name.
    WritePtr(object, kName, nullptr);
    pObjectTracker->noticeOnUnload = false;
    uint8* vuv = DesignData(object, bytes, id);
    // Design data that cannot be followed are gone for every later reader of
    // the record too (the object manager reads its flags at the unload).
    if (!vuv)
        WritePtr(object, kDesignData, nullptr);
    if (vuv)
    {
        FillFromDesignData(object, vuv, id);
        BuildBoneSets(object, vuv, bytes, id);
        MakeSoftAccessories(object, vuv, bytes, id);
        uint32 flags = Read<uint32>(vuv, kFlags);
        flags = vuv[28] != 0xFF ? (flags | 0x8000u) : (flags & ~0x8000u);
        Write<uint32>(vuv, kFlags, flags);
        pObjectTracker->noticeOnUnload = (flags & (1u << 27)) != 0;
    }

    ObjectTrackerRegistry* manager = ObjectTrackerRegistry::Get();
    manager->InitObject(object);
    pObjectTracker->name = reinterpret_cast<const char*>(ReadPtr(object, kName));
    const char* name = NameOf(pObjectTracker);
    LogObject("Loaded object", name, rtrID);
    pObjectTracker->objectStatus = OBJECTTRACKER_LOADED;

    CheckModels(object, bytes, name);
    ResolveAnimations(object, bytes, id);
    Write<uint16>(object, kChainCount, CountChainedList(ReadPtr(object, kChainedList), bytes, id));

    SendObjectMessage(kToolMessageObjectLoaded, object, id, name);
    IObjectTypeHooks::GetInstance()->OnEffectsObjectLoaded(object);
    manager->OnObjectLoaded(object, pObjectTracker->name);
    IObjectTypeHooks::GetInstance()->OnGameObjectLoaded(object);
}

void ObjectSection::HandleResourcePostReady(int32 rtrID)
{
    ObjectTracker* pObjectTracker = FindTracker(rtrID);
    if (pObjectTracker && pObjectTracker->object)
        IGameNotifier::GetInstance()->OnObjectLoaded(pObjectTracker->object);
}

void ObjectSection::ReleaseResource(int32 rtrID)
{
    if (rtrID == INVALID_RTRID)
        return;
    ObjectTracker* pObjectTracker = FindTracker(rtrID);
    if (!pObjectTracker || pObjectTracker->resolveRefcount == 0)
        return;
    // The record goes with the last file that holds it, whichever that is.
    if (--pObjectTracker->resolveRefcount != 0)
        return;

    ObjectTrackerRegistry* manager = ObjectTrackerRegistry::Get();
    uint8* object = static_cast<uint8*>(pObjectTracker->object);
    if (object)
        SendObjectMessage(kToolMessageObjectDumped, object, uint32(rtrID), manager->GetObjectName(uint32(rtrID)));
    if (object && pObjectTracker->objectStatus != OBJECTTRACKER_LOADING)
    {
        LogObject("Dumping object", NameOf(pObjectTracker), rtrID);
        manager->OnObjectUnloaded(object);
        IObjectTypeHooks::GetInstance()->OnAnimationObjectUnloaded(object);
        FreeBoneSets(object);
        if (s_currentObject == object)
            s_currentObject = nullptr;
        IGameNotifier::GetInstance()->OnObjectUnloaded(object);
        DestroySoftAccessories(object);
        if (pObjectTracker->noticeOnUnload)
            s_noticeObjectUnloaded = true;
    }
    if (object)
        KIV_FREE(Alloc::GetDefaultAllocator(), object);
    pObjectTracker->object = nullptr;
    pObjectTracker->resolveObject = nullptr;
    pObjectTracker->objectStatus = OBJECTTRACKER_UNUSED;
    manager->ReleaseObjectId(uint32(rtrID));
    Resolve::ResourceUnloaded(uint32(rtrID), 0);
}

void ObjectSection::ReleaseResource(ResolveObject* owner, int32 rtrID)
{
    ReleaseResource(rtrID);
    ForgetOwner(rtrID, owner);
}

void ObjectSection::HandleResourceCancel(ResolveObject* owner, int32 rtrID)
{
    HandleResourceCancel(rtrID);
    ForgetOwner(rtrID, owner);
}

void* ObjectSection::GetBaseResourcePointer(int32 rtrID)
{
    ObjectTracker* t = rtrID == INVALID_RTRID ? nullptr : ObjectTrackerRegistry::Get()->TryGetObjectTracker(uint32(rtrID));
    return t ? t->object : nullptr;
}

void* ObjectSection::GetRelocationBase(int32 rtrID)
{
    return GetBaseResourcePointer(rtrID);
}

uint32 ObjectSection::GetResourceSize(int32 rtrID)
{
    void* object = GetBaseResourcePointer(rtrID);
    return object ? Alloc::GetDefaultAllocator()->GetSize(object) : 0;
}

uint32 ObjectSection::GetRefCount(int32 rtrID)
{
    ObjectTracker* t = rtrID == INVALID_RTRID ? nullptr : ObjectTrackerRegistry::Get()->TryGetObjectTracker(uint32(rtrID));
    return t ? t->resolveRefcount : 0;
}

uint32 ObjectSection::GetRefCountById(uint32 id)
{
    ObjectTracker* t = ObjectTrackerRegistry::Get()->TryGetObjectTracker(id);
    return t ? t->resolveRefcount : 0;
}

int32 ObjectSection::FindResource(uint32 id)
{
    ObjectTracker* t = ObjectTrackerRegistry::Get()->TryGetObjectTracker(id);
    if (!t)
        return INVALID_RTRID;
    KIV_ASSERT_MSG(t->objectStatus != OBJECTTRACKER_UNUSED, "pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED");
    KIV_ASSERT_MSG(t->objectID == id, "pObjectTracker->objectID == rtrID");
    return int32(id);
}

void ObjectSection::SetResourceOwner(int32 rtrID, ResolveObject* owner)
{
    ObjectTracker* t = rtrID == INVALID_RTRID ? nullptr : ObjectTrackerRegistry::Get()->TryGetObjectTracker(uint32(rtrID));
    if (t)
        t->resolveObject = owner;
}

void* ObjectSection::GetCurrentObject()
{
    return s_currentObject;
}

void ObjectSection::SetCurrentObject(void* object)
{
    s_currentObject = object;
}

bool ObjectSection::WasNoticeObjectUnloaded()
{
    return s_noticeObjectUnloaded;
}

void ObjectSection::ClearNoticeObjectUnloaded()
{
    s_noticeObjectUnloaded = false;
}
} // namespace kiv
