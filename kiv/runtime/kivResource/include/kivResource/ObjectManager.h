#pragma once
// kiv::ObjectManager: the bookkeeping of loaded object types, one tracker per
// object id. The object section moves each tracker through its states; the
// component object system reads them. This is the least the object section
// needs: trackers by id, the record's run-time initialisation and the names.
// The game may register its own manager with SetInstance. Main thread only.

#include "kivSys/HashMap.h"
#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;

enum ObjectTrackerStatus
{
    OBJECTTRACKER_UNUSED = 0,
    OBJECTTRACKER_LOADING = 1,
    OBJECTTRACKER_LOADED = 2,
};

struct ObjectTracker
{
    ResolveObject* resolveObject; // the file that owns the object, or null
    const char* name;             // the object's name once loaded, else null
    void* object;                 // the object record (section bytes), or null
    uint32 objectID;
    uint32 objectStatus;          // ObjectTrackerStatus
    uint32 resolveRefcount;       // loaded files that hold the object
};

class ObjectManager
{
public:
    ObjectManager();
    virtual ~ObjectManager();

    // The tracker of `id`, or null when there is none.
    ObjectTracker* TryGetObjectTracker(uint32 id);
    // As above, asserting that the tracker exists and is in use.
    ObjectTracker* GetObjectTracker(uint32 id);
    // A fresh tracker for `id` (unused, no object, count 0), entered in the map;
    // the existing one when `id` already has a tracker. Null when out of memory.
    ObjectTracker* CreateObjectTracker(uint32 id);
    // Forgets `id` after its record was freed (its tracker goes).
    void ReleaseObjectId(uint32 id);
    // Sets up an object record's run-time data from its design data. A null
    // record is logged and ignored.
    virtual void InitObject(void* object);
    // The object's name: the tracker's, else "" (never null).
    const char* GetObjectName(uint32 id);
    // Trackers present (for tests and reports).
    uint32 GetNumTrackers() const { return m_trackers.size(); }

    // The manager in use: the registered one, else the engine's own.
    static ObjectManager* Get();
    // Registers `manager` (null restores the engine's own); the caller keeps it.
    static void SetInstance(ObjectManager* manager);

private:
    HashMap<uint32, ObjectTracker*> m_trackers;
};
} // namespace kiv
