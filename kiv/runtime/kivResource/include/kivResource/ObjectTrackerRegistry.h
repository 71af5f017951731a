#pragma once
// kiv::ObjectTrackerRegistry: the bookkeeping of loaded object types that the
// object section works through: one tracker per object id, the record's
// run-time initialisation, the names, the object that stands in for missing
// models and the table of objects reached by name. The component object
// system's kiv::ObjectManager (kivObjects) derives from it, adds the object
// list, the families and the loading by reference, and registers itself with
// SetInstance; without it the registry works on its own (names are then
// unknown). Main thread only.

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
    // Bit 27 of the design data's first word when the object became ready: the
    // design data may live in a section of the same file that is released
    // before the object, so the release must not read them.
    bool noticeOnUnload;
};

class ObjectTrackerRegistry
{
public:
    ObjectTrackerRegistry();
    virtual ~ObjectTrackerRegistry();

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
    virtual const char* GetObjectName(uint32 id);

    // The object whose first model replaces a missing model of another object
    // (0: none, the engine's default).
    uint32 GetDefaultObjectID() const { return m_defaultObjectID; }
    void SetDefaultObjectID(uint32 id) { m_defaultObjectID = id; }

    // Objects reached by name (at most kMaxObjectAccess entries): an entry is
    // registered by name (at most 31 characters; longer names are cut) and holds
    // the object record of that name, compared without regard to case, while it
    // is loaded. Register answers the entry's index, or -1 when the table is full
    // (asserts "s_pOM->m_numObjectAccess < 32") or the name is null.
    int32 RegisterObjectAccess(const char* name);
    // The entry's object record, or null (also for an index out of range).
    void* GetObjectAccess(int32 index) const;
    // A loaded object (`name` may be null): the first entry of that name gets it.
    void OnObjectLoaded(void* object, const char* name);
    // An object about to be freed: the first entry that holds it is cleared.
    void OnObjectUnloaded(void* object);
    // Clears the object of every entry.
    void ClearObjectAccess();
    // Calls fn(tracker) for every tracker, in map order. `fn` must not add
    // or remove trackers.
    template <class F>
    void ForEachTracker(F fn)
    {
        for (auto it = m_trackers.begin(); it != m_trackers.end(); ++it)
            fn(it.value());
    }
    // Trackers present (for tests and reports).
    uint32 GetNumTrackers() const { return m_trackers.size(); }

    // The manager in use: the registered one, else the engine's own.
    static ObjectTrackerRegistry* Get();
    // Registers `manager` (null restores the engine's own); the caller keeps it.
    static void SetInstance(ObjectTrackerRegistry* manager);

    enum
    {
        kMaxObjectAccess = 32,
        kObjectAccessName = 32,
    };

private:
    struct ObjectAccess
    {
        char name[kObjectAccessName];
        void* object;
    };

    HashMap<uint32, ObjectTracker*> m_trackers;
    uint32 m_defaultObjectID;
    uint32 m_numObjectAccess;
    ObjectAccess m_objectAccess[kMaxObjectAccess];
};
} // namespace kiv
