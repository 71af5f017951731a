#include "kivResource/ObjectTrackerRegistry.h"

#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
ObjectTrackerRegistry* s_registeredRegistry;
} // namespace

ObjectTrackerRegistry::ObjectTrackerRegistry()
    : m_trackers(kMemTagContainerHashMap, true, 0), m_defaultObjectID(0), m_numObjectAccess(0), m_objectAccess()
{
}

ObjectTrackerRegistry::~ObjectTrackerRegistry()
{
    for (auto it = m_trackers.begin(); it != m_trackers.end(); ++it)
        KIV_DELETE(it.value());
}

ObjectTracker* ObjectTrackerRegistry::TryGetObjectTracker(uint32 id)
{
    ObjectTracker** found = m_trackers.FindValue(id);
    return found ? *found : nullptr;
}

ObjectTracker* ObjectTrackerRegistry::GetObjectTracker(uint32 id)
{
    ObjectTracker* pObjectTracker = TryGetObjectTracker(id);
    KIV_ASSERT_MSG(pObjectTracker != nullptr, "pObjectTracker != 0");
    KIV_ASSERT_MSG(!pObjectTracker || pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED,
                   "pObjectTracker->objectStatus != OBJECTTRACKER_UNUSED");
    return pObjectTracker;
}

ObjectTracker* ObjectTrackerRegistry::CreateObjectTracker(uint32 id)
{
    if (ObjectTracker* existing = TryGetObjectTracker(id))
        return existing;
    ObjectTracker* t = KIV_NEW(ObjectTracker, kMemTagMisc);
    if (!t)
        return nullptr;
    *t = ObjectTracker();
    t->objectID = id;
    m_trackers.insert(id, t);
    return t;
}

void ObjectTrackerRegistry::ReleaseObjectId(uint32 id)
{
    auto it = m_trackers.find(id);
    if (it == m_trackers.end())
        return;
    KIV_DELETE(it.value());
    m_trackers.erase(it);
}

void ObjectTrackerRegistry::InitObject(void* object)
{
    if (!object)
        TraceLogPrintf(GetResolveLogId(), "ObjectTrackerRegistry: attempting to init a null object\n");
}

const char* ObjectTrackerRegistry::GetObjectName(uint32 id)
{
    ObjectTracker* t = TryGetObjectTracker(id);
    return t && t->name ? t->name : "";
}

int32 ObjectTrackerRegistry::RegisterObjectAccess(const char* name)
{
    KIV_ASSERT_MSG(m_numObjectAccess < kMaxObjectAccess, "s_pOM->m_numObjectAccess < 32");
    if (!name || m_numObjectAccess >= kMaxObjectAccess)
        return -1;
    ObjectAccess& entry = m_objectAccess[m_numObjectAccess];
    std::strncpy(entry.name, name, kObjectAccessName - 1);
    entry.name[kObjectAccessName - 1] = 0;
    entry.object = nullptr;
    return int32(m_numObjectAccess++);
}

void* ObjectTrackerRegistry::GetObjectAccess(int32 index) const
{
    return index >= 0 && uint32(index) < m_numObjectAccess ? m_objectAccess[index].object : nullptr;
}

void ObjectTrackerRegistry::OnObjectLoaded(void* object, const char* name)
{
    if (!object || !name)
        return;
    for (uint32 i = 0; i < m_numObjectAccess; ++i)
    {
        if (strcasecmp(m_objectAccess[i].name, name) == 0)
        {
            m_objectAccess[i].object = object;
            return;
        }
    }
}

void ObjectTrackerRegistry::OnObjectUnloaded(void* object)
{
    for (uint32 i = 0; object && i < m_numObjectAccess; ++i)
    {
        if (m_objectAccess[i].object == object)
        {
            m_objectAccess[i].object = nullptr;
            return;
        }
    }
}

void ObjectTrackerRegistry::ClearObjectAccess()
{
    for (uint32 i = 0; i < m_numObjectAccess; ++i)
        m_objectAccess[i].object = nullptr;
}

ObjectTrackerRegistry* ObjectTrackerRegistry::Get()
{
    if (s_registeredRegistry)
        return s_registeredRegistry;
    // The engine's own lives for the whole run, like the handlers' statics;
    // made only when no manager is registered, and never from the heap, so
    // that a program whose object manager is registered has nothing of it
    // left for the exit's leak report.
    static ObjectTrackerRegistry s_own;
    return &s_own;
}

void ObjectTrackerRegistry::SetInstance(ObjectTrackerRegistry* manager)
{
    s_registeredRegistry = manager;
}
} // namespace kiv
