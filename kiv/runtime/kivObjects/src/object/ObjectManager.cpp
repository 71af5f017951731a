#include "kivObjects/ObjectManager.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/ResolveObject.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
TraceLog s_objectManagerLog("ObjectManager", &g_defaultLog, TraceLog::kOn);
char s_listDirectory[260];
bool s_listDirectorySet;

uint32 ObjectManagerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/ObjectManager");
    return s_tag;
}

// One line of the list: [begin, end) without its line end.
struct ListLine
{
    const char* begin;
    const char* end;
};

// The next non-empty line from `at` (runs of CR and LF are skipped); false at
// the end of the text.
bool NextLine(const char*& at, const char* end, ListLine& line)
{
    while (at < end && (*at == '\r' || *at == '\n'))
        ++at;
    if (at >= end)
        return false;
    line.begin = at;
    while (at < end && *at != '\r' && *at != '\n')
        ++at;
    line.end = at;
    return true;
}

// Parses "<id>,<name>" into an id and the name's extent (up to the first white
// space, cut at its first comma). False for a line that is not of that form.
bool ParseEntry(const ListLine& line, long& id, const char*& name, uint32& nameLength)
{
    char digits[16];
    const char* p = line.begin;
    uint32 n = 0;
    while (p < line.end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < line.end && (*p == '-' || *p == '+'))
        digits[n++] = *p++;
    while (p < line.end && *p >= '0' && *p <= '9' && n < sizeof(digits) - 1)
        digits[n++] = *p++;
    digits[n] = 0;
    if (n == 0 || p >= line.end || *p != ',')
        return false;
    id = std::strtol(digits, nullptr, 10);
    ++p;
    name = p;
    while (p < line.end && *p != ',' && *p != ' ' && *p != '\t')
        ++p;
    nameLength = uint32(p - name);
    return nameLength > 0 && nameLength <= ObjectManager::kMaxLine;
}

uint32 FamilyInitUnsupported(Instance* instance, const MessageParams* params);

ObjectFamily MakeFamily()
{
    ObjectFamily f;
    std::memset(&f, 0, sizeof(f));
    return f;
}
} // namespace

ObjectManager* ObjectManager::s_pOM = nullptr;

ObjectManager::ObjectManager()
    : m_preInitHook(nullptr), m_postInitHook(nullptr), m_uninitHook(nullptr),
      m_families(ObjectManagerTag(), true, 17), m_names(nullptr), m_nameText(nullptr), m_numObjects(0)
{
}

ObjectManager::~ObjectManager()
{
    if (m_names)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_names);
    if (m_nameText)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_nameText);
}

void ObjectManager::Create()
{
    KIV_ASSERT_MSG(!s_pOM, "!s_pOM");
    if (s_pOM)
        return;
    s_pOM = KIV_NEW(ObjectManager, ObjectManagerTag());
    if (!s_pOM)
        return;
    ObjectTrackerRegistry::SetInstance(s_pOM);
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "ObjectManager created.\n");
}

void ObjectManager::Destroy()
{
    KIV_ASSERT_MSG(s_pOM, "s_pOM");
    if (!s_pOM)
        return;
    ReportCurrentObjects();
    ObjectTrackerRegistry::SetInstance(nullptr);
    KIV_DELETE(s_pOM);
    s_pOM = nullptr;
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "ObjectManager destroyed.\n");
}

void ObjectManager::SetListDirectory(const char* directory)
{
    std::snprintf(s_listDirectory, sizeof(s_listDirectory), "%s", directory ? directory : "");
    s_listDirectorySet = directory != nullptr;
}

bool ObjectManager::Init()
{
    if (!s_pOM)
        return false;
    char path[300];
    const char* dir = s_listDirectorySet ? s_listDirectory : Resolve::GetRoot();
    std::snprintf(path, sizeof(path), "%sobjectlist.txt", dir ? dir : "");
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "ObjectManager::Init()\n");
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "Object list file is '%s'\n", path);
    uint32 size = 0;
    char* text = g_pFS ? reinterpret_cast<char*>(LoadFile(path, Alloc::GetDefaultAllocator(), ObjectManagerTag(), &size))
                       : nullptr;
    if (!text)
    {
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "ERROR: object list '%s' could not be read (listText)\n", path);
        return false;
    }
    const char* at = text;
    const char* end = text + size;
    ListLine line;
    long declared = 0;
    if (NextLine(at, end, line))
    {
        for (const char* p = line.begin; p < line.end && *p >= '0' && *p <= '9' && declared < 0x1000000; ++p)
            declared = declared * 10 + (*p - '0');
    }
    if (declared < 0)
        declared = 0;
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "Total objects: %d\n", int(declared));

    // First pass: the largest acceptable id and the bytes of the names.
    const char* first = at;
    uint32 maxId = 0, nameBytes = 0;
    long seen = 0;
    while (seen < declared && NextLine(at, end, line))
    {
        ++seen;
        long id;
        const char* name;
        uint32 length;
        if (!ParseEntry(line, id, name, length) || id <= 0 || id > long(kMaxObjectId))
        {
            TraceLogPrintf(s_objectManagerLog.GetIndex(), "ERROR: object list line %ld is not \"<id>,<name>\" with "
                                                          "an id of 1..%u; skipped\n",
                           seen + 1, uint32(kMaxObjectId));
            continue;
        }
        if (uint32(id) > maxId)
            maxId = uint32(id);
        nameBytes += length + 1;
    }
    if (seen < declared)
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "ERROR: object list declares %d lines but holds %d\n",
                       int(declared), int(seen));

    const char** names = maxId ? static_cast<const char**>(KIV_ALLOC(Alloc::GetDefaultAllocator(),
                                                                     maxId * uint32(sizeof(char*)), ObjectManagerTag()))
                               : nullptr;
    char* nameText = nameBytes ? static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), nameBytes,
                                                              ObjectManagerTag()))
                               : nullptr;
    if ((maxId && !names) || (nameBytes && !nameText))
    {
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "ERROR: out of memory for the object list\n");
        if (names)
            KIV_FREE(Alloc::GetDefaultAllocator(), names);
        if (nameText)
            KIV_FREE(Alloc::GetDefaultAllocator(), nameText);
        KIV_FREE(Alloc::GetDefaultAllocator(), text);
        return false;
    }
    for (uint32 i = 0; i < maxId; ++i)
        names[i] = nullptr;

    // Second pass: the same lines, now stored. A later line of an id replaces
    // the name of an earlier one.
    at = first;
    seen = 0;
    uint32 used = 0;
    while (seen < declared && NextLine(at, end, line))
    {
        ++seen;
        long id;
        const char* name;
        uint32 length;
        if (!ParseEntry(line, id, name, length) || id <= 0 || id > long(kMaxObjectId))
            continue;
        std::memcpy(nameText + used, name, length);
        nameText[used + length] = 0;
        names[id - 1] = nameText + used;
        used += length + 1;
    }
    KIV_FREE(Alloc::GetDefaultAllocator(), text);

    const uint32 oldCount = s_pOM->m_numObjects;
    const bool reload = s_pOM->m_names != nullptr;
    if (s_pOM->m_names)
        KIV_FREE(Alloc::GetDefaultAllocator(), s_pOM->m_names);
    if (s_pOM->m_nameText)
        KIV_FREE(Alloc::GetDefaultAllocator(), s_pOM->m_nameText);
    s_pOM->m_names = names;
    s_pOM->m_nameText = nameText;
    s_pOM->m_numObjects = maxId;
    s_pOM->RefreshTrackerNames();
    if (reload && oldCount != maxId)
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "Object list changed: old %d objects, new %d objects\n",
                       int(oldCount), int(maxId));
    return maxId != 0;
}

void ObjectManager::RefreshTrackerNames()
{
    ForEachTracker([this](ObjectTracker* t) {
        if (!t->object)
        {
            KIV_ASSERTF(t->objectStatus == OBJECTTRACKER_LOADING, "m_loadedObjects[%d] is NULL, status is '%s'",
                        int(t->objectID), GetStatusName(t->objectStatus));
            return;
        }
        t->name = GetObjectNameById(t->objectID);
        objdata::Write<uint32>(t->object, objdata::kRecName, uint32(uintptr_t(t->name)));
    });
}

uint32 ObjectManager::GetNumObjects()
{
    return s_pOM ? s_pOM->m_numObjects : 0;
}

const char* ObjectManager::GetObjectNameById(uint32 id)
{
    if (!s_pOM)
        return nullptr;
    if (id == 0)
    {
        KIV_ASSERT_MSG(false, "id > 0");
        return nullptr;
    }
    if (id > s_pOM->m_numObjects)
    {
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "Object id %d out of range (number of objects=%d)\n", int(id),
                       int(s_pOM->m_numObjects));
        return nullptr;
    }
    return s_pOM->m_names[id - 1];
}

uint32 ObjectManager::FindObjectIDByName(const char* name)
{
    if (!s_pOM || !name)
        return 0;
    for (uint32 i = 0; i < s_pOM->m_numObjects; ++i)
    {
        if (s_pOM->m_names[i] && strcasecmp(s_pOM->m_names[i], name) == 0)
            return i + 1;
    }
    return 0;
}

void ObjectManager::RegisterFamily(uint32 family, const ObjectFamily& functions)
{
    if (!s_pOM)
        return;
    if (ObjectFamily* existing = s_pOM->m_families.FindValue(family))
        *existing = functions;
    else
        s_pOM->m_families.insert(family, functions);
}

const ObjectFamily* ObjectManager::GetFamily(uint32 family)
{
    ObjectFamily* f = s_pOM ? s_pOM->m_families.FindValue(family) : nullptr;
    if (!f)
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "Unregistered family %d\n", int(family));
    return f;
}

void ObjectManager::SetInitHooks(ObjectInitHook preInit, ObjectInitHook postInit, ObjectInitHook uninit)
{
    if (!s_pOM)
        return;
    s_pOM->m_preInitHook = preInit;
    s_pOM->m_postInitHook = postInit;
    s_pOM->m_uninitHook = uninit;
}

bool ObjectManager::FormPath(uint32 id, char* out, uint32 capacity)
{
    const char* name = GetObjectNameById(id);
    out[0] = 0;
    if (!name)
        return false;
    // Object files live at the loader's DRM root under the object's name.
    const char* root = Resolve::GetRoot();
    return uint32(std::snprintf(out, capacity, "%s%s.drm", root ? root : "", name)) < capacity;
}

bool ObjectManager::LoadObject(uint32 id, ResolveCallback callback, void* data1, void* data2, int priority)
{
    KIV_ASSERT_MSG(id != 0, "Attempting to load object ID zero");
    if (!s_pOM || id == 0)
        return false;
    ObjectTracker* t = s_pOM->TryGetObjectTracker(id);
    if (t && t->resolveObject)
    {
        t->resolveObject->AddRef();
        return true;
    }
    char path[300];
    if (!FormPath(id, path, sizeof(path)))
        return false;
    // The load's reference is the caller's; the object section records the
    // file as the tracker's owner when it completes.
    Resolve::Load(path, callback, data1, data2, nullptr, nullptr, nullptr, false, priority);
    return false;
}

void ObjectManager::RequestObjectLoad(uint32 id)
{
    LoadObject(id);
}

void ObjectManager::AddReference(Object* object)
{
    const uint32 id = objdata::ObjectIdOf(object);
    ObjectTracker* t = s_pOM && id ? s_pOM->TryGetObjectTracker(id) : nullptr;
    if (!t || !t->resolveObject)
    {
        KIV_ASSERTF(false,
                    "Adding a reference to an object (%d) that has no ResolveObject.  This will drop a reference "
                    "count!",
                    int(id));
        return;
    }
    t->resolveObject->AddRef();
}

void ObjectManager::RemoveReference(Object* object)
{
    const uint32 id = objdata::ObjectIdOf(object);
    ObjectTracker* t = s_pOM && id ? s_pOM->TryGetObjectTracker(id) : nullptr;
    if (!t || !t->resolveObject)
    {
        KIV_ASSERTF(false,
                    "Removing a reference to an object (%d) that has no ResolveObject.  This will not decrease the "
                    "reference count!",
                    int(id));
        return;
    }
    ResolveObject* handle = t->resolveObject;
    Resolve::ReleaseHandle(handle);
}

int32 ObjectManager::GetReferenceCount(const Object* object)
{
    const uint32 id = objdata::ObjectIdOf(object);
    ObjectTracker* t = s_pOM && id ? s_pOM->TryGetObjectTracker(id) : nullptr;
    KIV_ASSERT_MSG(t, "pObjectTracker");
    if (!t || !t->resolveObject)
        return -1;
    return t->resolveObject->GetRefCount();
}

Object* ObjectManager::GetLoadedObject(uint32 id)
{
    ObjectTracker* t = s_pOM ? s_pOM->TryGetObjectTracker(id) : nullptr;
    return t && t->objectStatus == OBJECTTRACKER_LOADED ? static_cast<Object*>(t->object) : nullptr;
}

void ObjectManager::UnloadObjectTracker(ObjectTracker* t)
{
    if (!t)
        return;
    KIV_ASSERT_MSG(t->objectStatus != OBJECTTRACKER_UNUSED, "pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED");
    const uint32 id = t->objectID;
    if (t->objectStatus == OBJECTTRACKER_LOADING)
    {
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "Cancelling load of object: %s\n",
                       t->name ? t->name : "<unknown>");
        char path[300];
        if (FormPath(id, path, sizeof(path)))
        {
            ResolveObject* handle = Resolve::Find(path);
            if (handle)
                Resolve::ReleaseHandle(handle);
        }
        return;
    }
    if (t->objectStatus == OBJECTTRACKER_LOADED && t->resolveObject && t->object &&
        !(objdata::Flags1Of(static_cast<Object*>(t->object)) & objdata::kF1NoDump))
    {
        ResolveObject* handle = t->resolveObject;
        Resolve::ReleaseHandle(handle);
    }
}

void ObjectManager::ReleaseObject(uint32 id)
{
    if (!s_pOM)
        return;
    if (ObjectTracker* t = s_pOM->TryGetObjectTracker(id))
    {
        UnloadObjectTracker(t);
        return;
    }
    char path[300];
    if (FormPath(id, path, sizeof(path)))
    {
        ResolveObject* handle = Resolve::Find(path);
        if (handle)
            Resolve::ReleaseHandle(handle);
    }
}

void ObjectManager::ReleaseAllObjects()
{
    if (!s_pOM)
        return;
    Array<uint32> ids(ObjectManagerTag());
    s_pOM->ForEachTracker([&ids](ObjectTracker* t) { ids.push_back(t->objectID); });
    for (uint32 i = 0; i < ids.size(); ++i)
    {
        ObjectTracker* t = s_pOM->TryGetObjectTracker(ids[i]);
        if (!t)
            continue;
        if (t->objectStatus != OBJECTTRACKER_LOADING && t->object)
        {
            uint8* vuv = objdata::ReadPtr(t->object, objdata::kRecDesignData);
            if (vuv && (objdata::Read<uint32>(vuv, 0) & objdata::kF1NoDump))
            {
                TraceLogPrintf(s_objectManagerLog.GetIndex(), "Clearing NO_DUMP flag in object %s\n",
                               t->name ? t->name : "");
                objdata::Write<uint32>(vuv, 0, objdata::Read<uint32>(vuv, 0) & ~uint32(objdata::kF1NoDump));
            }
        }
        // Every file reference goes; bounded by the file's count so a file that
        // will not let go cannot keep this loop running.
        for (int32 guard = 0; guard < 0x10000 && (t = s_pOM->TryGetObjectTracker(ids[i])) != nullptr; ++guard)
        {
            // The tracker may be gone after the release: decide from before it.
            const bool releasable = t->objectStatus == OBJECTTRACKER_LOADED && t->resolveObject;
            UnloadObjectTracker(t);
            if (!releasable)
                break;
        }
    }
}

void ObjectManager::ReportCurrentObjects()
{
    if (!s_pOM)
        return;
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "ReportCurrentObjects begin\n");
    uint32 total = 0;
    s_pOM->ForEachTracker([&total](ObjectTracker* t) {
        TraceLogPrintf(s_objectManagerLog.GetIndex(), "[id=%5d] refCount=%3d, objectName=%s\n", int(t->objectID),
                       int(t->resolveObject ? t->resolveObject->GetRefCount() : 0), t->name ? t->name : "");
        ++total;
    });
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "ReportCurrentObjects end - total loaded objects: %u\n", total);
}

const char* ObjectManager::GetStatusName(uint32 status)
{
    switch (status)
    {
    case OBJECTTRACKER_UNUSED:
        return "Unused";
    case OBJECTTRACKER_LOADING:
        return "Loading";
    case OBJECTTRACKER_LOADED:
        return "Used";
    default:
        return "ERROR";
    }
}

void ObjectManager::InitObject(void* object)
{
    if (!object)
    {
        ObjectTrackerRegistry::InitObject(object);
        return;
    }
    const uint32 id = objdata::Read<uint16>(object, objdata::kRecObjectId);
    KIV_ASSERT_MSG(id <= m_numObjects, "object->uniqueID <= s_pOM->m_objectList->numObjects");
    const char* name = id && id <= m_numObjects ? m_names[id - 1] : nullptr;
    objdata::Write<uint32>(object, objdata::kRecName, uint32(uintptr_t(name)));
    if (!objdata::ReadPtr(object, objdata::kRecAnimList))
    {
        if (uint8* vuv = objdata::ReadPtr(object, objdata::kRecDesignData))
            objdata::Write<uint32>(vuv, 0, objdata::Read<uint32>(vuv, 0) | objdata::kF1NoAnimList);
    }
    CheckComponentList(object, name);
}

bool ObjectManager::InObject(const void* object, const void* at, uint32 bytes)
{
    if (!object || !at)
        return false;
    const uintptr_t start = uintptr_t(object);
    const uintptr_t end = start + Alloc::GetDefaultAllocator()->GetSize(object);
    const uintptr_t p = uintptr_t(at);
    return p >= start && p < end && bytes <= end - p;
}

void ObjectManager::CheckComponentList(void* object, const char* name)
{
    uint8* vuv = objdata::ReadPtr(object, objdata::kRecDesignData);
    if (!vuv)
        return;
    // Design data inside the object's section (the usual case): the list and
    // every component's data lie in the section's block too. Design data of a
    // section of their own are bounded by that section, which is not known here.
    const uintptr_t start = uintptr_t(object);
    const uintptr_t end = start + Alloc::GetDefaultAllocator()->GetSize(object);
    if (uintptr_t(vuv) < start || uintptr_t(vuv) + objdata::kComponentList + 4 > end)
        return;
    const uint32 count = objdata::Read<uint32>(vuv, objdata::kComponentCount);
    const uintptr_t list = uintptr_t(objdata::ReadPtr(vuv, objdata::kComponentList));
    bool fits = list ? list >= start && list <= end && count <= (end - list) / sizeof(ComponentListEntry) : count == 0;
    for (uint32 i = 0; fits && list && i < count; ++i)
    {
        const uintptr_t data = uintptr_t(reinterpret_cast<const ComponentListEntry*>(list)[i].m_data);
        fits = data == 0 || (data >= start && data < end);
    }
    if (fits)
        return;
    // The object is refused at every birth; nothing reads the list again.
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "ERROR: object %s: its component list runs past its data\n",
                   name ? name : "?");
    objdata::Write<uint32>(vuv, objdata::kFlags2, objdata::Read<uint32>(vuv, objdata::kFlags2) | objdata::kF2Faulty);
    objdata::Write<uint32>(vuv, objdata::kComponentCount, 0);
    objdata::Write<uint32>(vuv, objdata::kComponentList, 0);
}

const char* ObjectManager::GetObjectName(uint32 id)
{
    const char* name = id && id <= m_numObjects ? m_names[id - 1] : nullptr;
    return name ? name : "";
}

void ObjectManager::RegisterStandardFamilies()
{
    ObjectFamily none = MakeFamily();
    RegisterFamily(kFamilyNone, none);
    ObjectFamily unsupported = MakeFamily();
    unsupported.m_init = &FamilyInitUnsupported;
    ComponentObjectSys::RegisterFamilies();
    RegisterFamily(kFamilyUnsupported, unsupported);
    if (s_pOM)
    {
        s_pOM->RegisterObjectAccess("waterfx");
        s_pOM->RegisterObjectAccess("fx_weather");
        s_pOM->RegisterObjectAccess("particle");
        s_pOM->RegisterObjectAccess("generalbank");
    }
}

namespace
{
uint32 FamilyInitUnsupported(Instance* instance, const MessageParams* params)
{
    KIV_UNUSED(params);
    TraceLogPrintf(s_objectManagerLog.GetIndex(), "This object, %s, has an unsupported typ\n",
                   instance ? objdata::NameOf(instance->object) : "");
    return 0;
}
} // namespace
} // namespace kiv
