#pragma once
// kiv::RunnableManager: the one object that knows the current runnable, a
// small design file that starts the game in a chosen unit at a chosen
// checkpoint with its own world-state object list and persistent values. It
// keeps the runnable's name and the one before it, loads the file
// "<data root>Design\Runnables\<name>.drm" and applies it to the main unit of
// a level when that unit comes in. With no runnable named it does nothing and
// every unit starts in its own default state. A runnable file is checked
// whole when it arrives: one that does not hold together is released and
// not applied. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;
struct LevelData;
struct PersistentDataSet;
struct WorldStateObjectList;

// The record at the start of a runnable file (pointers are 32-bit).
struct RunnableRecord
{
    uint16 unitId;
    uint16 reserved2;
    const char* unitName;
    uint16 checkpoint; // intro unique id; 0 keeps the unit's own
    uint16 reserved10;
    const WorldStateObjectList* objects;
    const PersistentDataSet* persistent;
};
static_assert(sizeof(RunnableRecord) == 20, "runnable record layout");

// Where persistent values go: the script system's sticky store. Category 4
// holds global values (owner 0), category 5 the values of persistent
// instances. The store takes its own reference of a non-zero symbol.
class IPersistentValueStore
{
public:
    enum ValueType : int32
    {
        kBool = 0,
        kInt = 1,
        kFloat = 2,
    };
    enum : uint32
    {
        kCategoryGlobal = 4,
        kCategoryInstance = 5,
    };
    virtual ~IPersistentValueStore() {}
    virtual void SetValue(uint16 symbol, uint32 category, uint32 owner, ValueType type, uint32 bits) = 0;
};

class RunnableManager
{
public:
    enum : uint32
    {
        kNameBytes = 256,
    };

    static void CreateInstance();
    static void DestroyInstance();
    static RunnableManager* GetInstance();

    void SetRunnable(const char* name);
    void RestorePreviousRunnable();
    // Loads the current runnable (the option "World State/Runnable" when no
    // name is set); waits until the file system is idle.
    void LoadRunnable();
    // The runnable's unit name, or "" without a runnable.
    const char* GetUnitName() const;
    // The main unit of a level came in: its current world-state lists, its
    // starting checkpoint, its persistent values.
    void OnUnitLoaded(LevelData* level);

    const char* GetCurrentName() const { return m_current; }
    const char* GetPreviousName() const { return m_previous; }
    const RunnableRecord* GetData() const { return m_data; }

    // Global entries {u16 symbol, s32 type, -, value} and instance entries
    // {u32 owner, u16 symbol, s32 type, value}, 16 bytes each.
    static void ApplyPersistentData(const void* globals, uint32 numGlobals, const void* instances,
                                    uint32 numInstances);

    static void SetPersistentValueStore(IPersistentValueStore* store);
    // Chapter replay: the player profile's current variant of each object of
    // the world-state lists (null map: none).
    typedef uint16 (*ObjectVariantMap)(uint16 objectId);
    static void SetChapterReplay(bool on, ObjectVariantMap map);

    ~RunnableManager();

private:
    RunnableManager();
    void Release();

    char m_current[kNameBytes];
    char m_previous[kNameBytes];
    ResolveObject* m_handle;
    RunnableRecord* m_data;
};
} // namespace kiv
