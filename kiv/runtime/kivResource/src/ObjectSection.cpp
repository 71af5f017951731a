#include "kivResource/ObjectSection.h"

#include "kivResource/GameNotifier.h"
#include "kivResource/IdMap.h"
#include "kivResource/ObjectManager.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResourceModule.h"

#include "ResourceLog.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <algorithm>
#include <cstring>

namespace kiv
{
namespace
{
// Byte offsets of the record's run-time fields and of the design-data fields
// they come from. The record keeps 32-bit pointers (the process is 32-bit).
static_assert(sizeof(void*) == 4, "object records hold 32-bit pointers");

template <class T>
T Read(const void* base, uint32 at)
{
    T v;
    std::memcpy(&v, static_cast<const uint8*>(base) + at, sizeof(T));
    return v;
}

template <class T>
void Write(void* base, uint32 at, T v)
{
    std::memcpy(static_cast<uint8*>(base) + at, &v, sizeof(T));
}

void* ReadPtr(const void* base, uint32 at)
{
    return reinterpret_cast<void*>(uintptr_t(Read<uint32>(base, at)));
}

void WritePtr(void* base, uint32 at, const void* p)
{
    Write<uint32>(base, at, uint32(uintptr_t(p)));
}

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

// Entries of a 16-bit chained list: each entry's top four bits give the number
// of extra words that follow it; 0xFFFF ends it. Bounded so that a damaged list
// cannot run on forever.
uint16 CountChainedList(const uint16* list)
{
    uint32 count = 0;
    uint32 at = 0;
    while (list && count < 0xFFFF)
    {
        const uint16 word = list[at];
        if (word == 0xFFFF)
            break;
        at += 1 + (word >> 12);
        ++count;
    }
    return uint16(count);
}

ObjectTracker* FindTracker(int32 rtrID)
{
    ObjectTracker* pObjectTracker = ObjectManager::Get()->TryGetObjectTracker(uint32(rtrID));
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

// Fills the record's run-time fields from its design data.
void FillFromDesignData(uint8* object, const uint8* vuv)
{
    WritePtr(object, 20, nullptr);
    Write<uint16>(object, 24, 0);
    Write<uint32>(object, 36, 0);
    Write<uint32>(object, 40, 0);
    Write<uint16>(object, 44, Read<uint16>(vuv, 72));
    Write<uint16>(object, 46, Read<uint16>(vuv, 224));
    Write<uint16>(object, 48, Read<uint16>(vuv, 64));
    Write<uint16>(object, 50, Read<uint16>(vuv, 56));
    WritePtr(object, 52, ReadPtr(vuv, 228));
    WritePtr(object, 56, ReadPtr(vuv, 68));
    Write<uint32>(object, 60, Read<uint32>(vuv, 16));
    Write<uint32>(object, 64, Read<uint32>(vuv, 12));
    const uint32 extra = Read<uint32>(vuv, 172);
    WritePtr(object, 68, extra ? vuv + 76 : nullptr);
    Write<uint32>(object, 72, extra);
    WritePtr(object, 76, nullptr);
    WritePtr(object, 80, nullptr);
    Write<uint16>(object, 84, 0xFFFF);
    Write<uint16>(object, 86, 0xFFFF);
    Write<uint16>(object, 88, 0xFFFF);
    Write<uint16>(object, 90, 0);
    Write<int32>(object, 92, ToInt(Read<float>(vuv, 20)));
    Write<int32>(object, 96, ToInt(Read<float>(vuv, 24)));
    object[100] = vuv[28];
    object[101] = vuv[29];

    // Bone sets need the global animation information, which is not part of
    // this module yet: the record keeps no run lists.
    if (Read<uint32>(vuv, 160) != 0)
        TraceLogPrintf(GetResolveLogId(), "Trying to load an object with bonesets, before the globalAnimInfo is "
                                          "loaded. That will lead to missing bonesets on the object.\n");

    uint32 first = Read<uint32>(vuv, 0);
    first = vuv[28] != 0xFF ? (first | 0x8000u) : (first & ~0x8000u);
    Write<uint32>(const_cast<uint8*>(vuv), 0, first);
}

struct ListEntry
{
    uint16 key;
    uint16 value;
};

void CheckModels(uint8* object, const char* name)
{
    const uint32 count = Read<uint16>(object, 46);
    uint8** models = static_cast<uint8**>(ReadPtr(object, 52));
    if (!models || !count)
        return;
    for (uint32 i = 0; i < count; ++i)
    {
        for (uint32 j = i + 1; j < count; ++j)
        {
            if (models[i] && models[i] == models[j])
                FatalError("FATAL ERROR: object '%s' is has duplicated models in slot %d and %d", name, int(i),
                           int(j));
        }
        uint8* model = models[i];
        if (!model)
        {
            // No object list designates a default model here: the slot stays empty.
            KIV_RESOLVE_REPORT("Object '%s' is missing model '%d' (out of %d models)!\n", name, int(i), int(count));
            continue;
        }
        const uint32 version = Read<uint32>(model, 0);
        if (version != uint32(ObjectSection::kModelVersion))
        {
            FatalError("FATAL ERROR: model version (%X) for object '%s' does not match the game version (%X)!\n",
                       version, name, uint32(ObjectSection::kModelVersion));
            continue;
        }
        uint8* list = static_cast<uint8*>(ReadPtr(model, 112));
        const uint32 entries = list ? Read<uint32>(list, 0) : 0;
        if (entries >= 2)
        {
            ListEntry* begin = reinterpret_cast<ListEntry*>(list + 8);
            std::stable_sort(begin, begin + entries,
                             [](const ListEntry& a, const ListEntry& b) { return a.key < b.key; });
        }
    }
}
} // namespace

ObjectSection::ObjectSection() : m_memTag(Alloc::AddMemTag("kivResource/Object")) {}

int32 ObjectSection::StartResource(uint32 id, uint16 version, uint32 size, bool& alreadyResident)
{
    KIV_UNUSED(version);
    ObjectManager* manager = ObjectManager::Get();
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
    void* object = KIV_ALLOC(Alloc::GetDefaultAllocator(), size, m_memTag);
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
    std::memset(object, 0, size);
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
    uint8* object = static_cast<uint8*>(pObjectTracker->object);
    if (const uint8* vuv = static_cast<const uint8*>(ReadPtr(object, 0)))
        FillFromDesignData(object, vuv);

    ObjectManager::Get()->InitObject(object);
    pObjectTracker->name = static_cast<const char*>(ReadPtr(object, 76));
    const char* name = NameOf(pObjectTracker);
    if (IdMap::IsToolLinkConnected())
        TraceLogPrintf(GetResolveLogId(),
                       "Loaded object: '$<Link Caption=\"%s\" Category=\"object\" ObjectName=\"%s\" />$' (id = %d)\n",
                       name, name, rtrID);
    else
        TraceLogPrintf(GetResolveLogId(), "Loaded object: %s (id = %d)\n", name, rtrID);
    pObjectTracker->objectStatus = OBJECTTRACKER_LOADED;

    CheckModels(object, name);
    Write<uint16>(object, 90, CountChainedList(static_cast<const uint16*>(ReadPtr(object, 4))));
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
    if (--pObjectTracker->resolveRefcount != 0)
        return;

    if (pObjectTracker->objectStatus != OBJECTTRACKER_LOADING)
    {
        const char* name = NameOf(pObjectTracker);
        if (IdMap::IsToolLinkConnected())
            TraceLogPrintf(
                GetResolveLogId(),
                "Dumping object: '$<Link Caption=\"%s\" Category=\"object\" ObjectName=\"%s\" />$' (id = %d)\n",
                name, name, rtrID);
        else
            TraceLogPrintf(GetResolveLogId(), "Dumping object: %s (id = %d)\n", name, rtrID);
        if (pObjectTracker->object)
            IGameNotifier::GetInstance()->OnObjectUnloaded(pObjectTracker->object);
    }
    if (pObjectTracker->object)
        KIV_FREE(Alloc::GetDefaultAllocator(), pObjectTracker->object);
    pObjectTracker->object = nullptr;
    pObjectTracker->resolveObject = nullptr;
    pObjectTracker->objectStatus = OBJECTTRACKER_UNUSED;
    ObjectManager::Get()->ReleaseObjectId(uint32(rtrID));
    Resolve::ResourceUnloaded(uint32(rtrID), 0);
}

void* ObjectSection::GetBaseResourcePointer(int32 rtrID)
{
    ObjectTracker* t = rtrID == INVALID_RTRID ? nullptr : ObjectManager::Get()->TryGetObjectTracker(uint32(rtrID));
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
    ObjectTracker* t = rtrID == INVALID_RTRID ? nullptr : ObjectManager::Get()->TryGetObjectTracker(uint32(rtrID));
    return t ? t->resolveRefcount : 0;
}

uint32 ObjectSection::GetRefCountById(uint32 id)
{
    ObjectTracker* t = ObjectManager::Get()->TryGetObjectTracker(id);
    return t ? t->resolveRefcount : 0;
}

int32 ObjectSection::FindResource(uint32 id)
{
    ObjectTracker* t = ObjectManager::Get()->TryGetObjectTracker(id);
    if (!t)
        return INVALID_RTRID;
    KIV_ASSERT_MSG(t->objectStatus != OBJECTTRACKER_UNUSED, "pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED");
    KIV_ASSERT_MSG(t->objectID == id, "pObjectTracker->objectID == rtrID");
    return int32(id);
}

void ObjectSection::SetResourceOwner(int32 rtrID, ResolveObject* owner)
{
    ObjectTracker* t = rtrID == INVALID_RTRID ? nullptr : ObjectManager::Get()->TryGetObjectTracker(uint32(rtrID));
    if (t)
        t->resolveObject = owner;
}
} // namespace kiv
