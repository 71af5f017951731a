#pragma once
// kiv::ObjectManager: the registry of object types. It reads the object list
// "objectlist.txt" (ids to names), keeps one tracker per object id that is
// loading or loaded (the tracker bookkeeping is its base, which the object
// section of the resource loader drives), counts references through the
// loaded file's resolve object, requests and releases object files by name,
// holds the object families and the game's three hooks around instance
// initialisation. One manager (Create/Destroy); main thread only.
//
// The object list comes from outside: every line is checked. Ids must be 1 ..
// kMaxObjectId (the object record keeps ids in 16 bits); a bad line is logged
// and skipped, a declared line count beyond the file's lines reads the lines
// there are, and the name table is sized from the largest accepted id. Names
// are read when the list is read, never in the middle of a frame: asking the
// name of an id beyond the list answers null.

#include "kivObjects/ObjectFamily.h"

#include "kivResource/ObjectTrackerRegistry.h"
#include "kivResource/Resolve.h"
#include "kivSys/HashMap.h"

namespace kiv
{
struct Object;

// Game hooks around an instance's object component (pre-init, post-init, uninit).
typedef void (*ObjectInitHook)(Instance* instance, const MessageParams* params);

class ObjectManager : public ObjectTrackerRegistry
{
public:
    enum : uint32
    {
        kMaxObjectId = 0xFFFF,
        kMaxLine = 511,
        kDefaultPriority = 3,
    };

    // Creates the manager and registers it with the object section (asserts
    // "!s_pOM" when one exists). Destroy reports the current objects, frees
    // the list and unregisters it.
    static void Create();
    static void Destroy();
    static ObjectManager* GetManager() { return s_pOM; }

    // The folder holding "objectlist.txt" (default: the loader's DRM root).
    static void SetListDirectory(const char* directory);
    // (Re)reads the object list; false (logged) when the file is missing or
    // holds no usable line. Names held by trackers are refreshed.
    static bool Init();
    // The highest id of the list.
    static uint32 GetNumObjects();
    // Name of `id`, null for 0, an id the list does not name, or one beyond it.
    static const char* GetObjectNameById(uint32 id);
    // Lowest id whose name equals `name` (any case); 0 when none.
    static uint32 FindObjectIDByName(const char* name);

    // Families.
    static void RegisterFamily(uint32 family, const ObjectFamily& functions);
    // The family's functions, or null (logged "Unregistered family %d").
    static const ObjectFamily* GetFamily(uint32 family);
    // Families 0, 2, 3 and 4 and the effects' object access entries.
    static void RegisterStandardFamilies();
    static void SetInitHooks(ObjectInitHook preInit, ObjectInitHook postInit, ObjectInitHook uninit);
    ObjectInitHook m_preInitHook;
    ObjectInitHook m_postInitHook;
    ObjectInitHook m_uninitHook;

    // Loading and references. LoadObject: true with one more reference when
    // the object is loaded (or its file known), else asks the loader for the
    // object's file and answers false. An id the list does not name requests
    // nothing.
    static bool LoadObject(uint32 id, ResolveCallback callback = Resolve::DefaultCallback, void* data1 = nullptr,
                           void* data2 = nullptr, int priority = kDefaultPriority);
    static void RequestObjectLoad(uint32 id);
    static void AddReference(Object* object);
    static void RemoveReference(Object* object);
    // References of the object's file; -1 without a file.
    static int32 GetReferenceCount(const Object* object);
    static Object* GetLoadedObject(uint32 id);
    // Releases one reference of the object's file (a still-loading object is
    // cancelled by name); NO_DUMP objects stay.
    static void ReleaseObject(uint32 id);
    static void UnloadObjectTracker(ObjectTracker* tracker);
    // Shut-down: clears NO_DUMP and releases every tracker.
    static void ReleaseAllObjects();
    // Writes each tracker's id, references and name to the trace.
    static void ReportCurrentObjects();
    static const char* GetStatusName(uint32 status);

    // ObjectTrackerRegistry
    void InitObject(void* object) override;
    // A component list (or a component's data) outside the object's block
    // marks the object faulty (logged): it is never born.
    static void CheckComponentList(void* object, const char* name);
    // Whether [at, at + bytes) lies in the object's block.
    static bool InObject(const void* object, const void* at, uint32 bytes);
    const char* GetObjectName(uint32 id) override;

    // Use Create / Destroy.
    ObjectManager();
    ~ObjectManager() override;

private:
    void RefreshTrackerNames();
    // The object file's path for `id` ("" when it has no name).
    static bool FormPath(uint32 id, char* out, uint32 capacity);

    static ObjectManager* s_pOM;

    HashMap<uint32, ObjectFamily> m_families;
    // The list: numObjects name pointers (id k at k - 1) into m_names.
    const char** m_names;
    char* m_nameText;
    uint32 m_numObjects;
};
} // namespace kiv
