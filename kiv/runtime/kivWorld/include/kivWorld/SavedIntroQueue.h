#pragma once
// kiv::SavedIntroQueue: instances waiting to be re-created from their save
// blocks (kinds 4 and 5 of the save area) when their unit is in. Entries keep
// the intro unique id and the block kind, not the block's address: the block
// is found again at birth time, so compaction of the save area never leaves
// an entry pointing at another block. Main thread only.

#include "kivSys/Types.h"

class Instance;
struct Intro;

namespace kiv
{
struct WorkBudget;

class SavedIntroQueue
{
public:
    struct Entry
    {
        uint32 introUniqueId;
        uint32 blockKind; // SAVED_ID_INSTANCE or SAVED_ID_INSTANCE_WITH_INTRO
        int32 unitId;
        Intro* intro;     // null for a saved dynamic instance
        // The object whose load the entry asked for (0: none); its reference
        // goes when the entry leaves the queue.
        uint32 heldObjectId;
    };

    // A second entry of one id is not queued.
    static bool Queue(uint32 introUniqueId, uint32 blockKind, int32 unitId, Intro* intro);
    static bool IsQueued(uint32 introUniqueId);
    // Re-creates queued instances within the budget; true when the budget ran out.
    static bool Process(const WorkBudget& budget);
    static void RemoveUnit(int32 unitId);
    static void Remove(uint32 introUniqueId);
    static bool UnitPending(int32 unitId);
    static uint32 GetCount();
    static void Clear();

    // Re-creates the instance of one saved block (installed by the birth
    // module): true when the entry is done (born or dropped), false to keep it
    // for a later frame (its object is still loading; the function may record
    // the object it asked for in heldObjectId).
    typedef bool (*SavedBirth)(Entry& entry);
    static void SetBirthFunction(SavedBirth birth);
};
} // namespace kiv
