#pragma once
// The instance save blocks of the save area: how an instance is saved when it
// leaves the world (not at all, as a full record, as a record tied to its
// intro, or as spline state only), the blocks written field by field, the
// dead-instance bits, and the lookups through which units bring their saved
// instances back. Main thread only.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct LevelData;
struct SavedBlock;
struct StreamUnit;

enum InstanceSaveType : uint32
{
    kSaveNone = 0,
    kSaveInstance = 1,
    kSaveInstanceWithIntro = 2,
    kSaveSpline = 3,
};

InstanceSaveType GetInstanceSaveType(Instance* instance);
// Writes the block of `type` into the working save info; false when nothing was written.
bool SaveInstanceBlock(InstanceSaveType type, Instance* instance, const LevelData* level);
// The entry used when an instance leaves the world.
bool SAVE_SaveInstance(Instance* instance, const LevelData* level);
// Every live instance whose current unit is loaded.
void SaveLiveInstances();
// Deletes the instance's block and marks its intro unique id dead.
void SAVE_MarkInstanceDead(Instance* instance);
// Queues the re-creation of the unit's saved instances (kinds 4 and 5 of the unit).
void ReintroduceSavedInstances(StreamUnit* unit);
// While one exists, instances that leave the world keep their save blocks
// (units and layers going away); other removals delete them.
class KeepSaveBlocksScope
{
public:
    KeepSaveBlocksScope();
    ~KeepSaveBlocksScope();
    KeepSaveBlocksScope(const KeepSaveBlocksScope&) = delete;
    KeepSaveBlocksScope& operator=(const KeepSaveBlocksScope&) = delete;
    static bool IsActive();
};
// The instance was saved as it left the world on its own (crossing into a
// unit that is not loaded): its removal keeps the block just written.
void KeepSaveBlockOnRelease(Instance* instance);
// The instance table's release hook: waiting cross references and trigger
// trackers go, a killed instance's blocks go and its dead bit is set, another's
// blocks go unless kept.
void OnInstanceReleased(Instance* instance, bool keepSaveRecord);

// The origin subtracted from saved positions: the position of the level's
// signal terrain group (zero without one).
void GetLevelOrigin(const LevelData* level, float* out);
} // namespace kiv
