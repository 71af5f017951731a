#pragma once
// What the world answers about intros: the instances made from an intro, and
// the names of units and intros from the id lists "unitlist.ids"
// and "introlst.ids" (loaded on first use from the data root, kept for the run).

#include "kivSys/Types.h"

struct Intro;
class Instance;

namespace kiv
{
namespace IntroInstances
{
// The first / next live instance made from `intro`; null when the one found
// is being removed.
Instance* FirstFromIntro(const Intro* intro);
Instance* NextFromIntro(Instance* previous, const Intro* intro);
} // namespace IntroInstances

// Finding intros in the loaded units. A level's intro pointer list holds its
// intros; its 144-byte placed records carry unique ids at the same place.
struct LevelData;
struct PlacedRecord;
struct StreamUnit;
namespace IntroFind
{
// The first intro of the level's pointer list with the id (a plain scan).
Intro* FindIntroBrutoForce(const LevelData* level, uint32 uniqueId);
// Through the loaded unit's sorted intro ids (placed records are no intros).
Intro* FindIntroInLevel(const LevelData* level, uint32 uniqueId);
Intro* FindIntroInUnit(int32 unitId, uint32 uniqueId);
// The first loaded unit slot (in slot order) holding the id; its unit id to
// `unitId` (0 when none).
Intro* FindIntro(uint32 uniqueId, int32* unitId);
Intro* FindIntroByObject(const LevelData* level, uint32 objectId, uint32 objectSubId);
// The placed record of the id (of one unit, of a unit id, of any loaded unit).
PlacedRecord* FindIntroRecord(StreamUnit* unit, uint32 uniqueId);
PlacedRecord* FindIntroRecordInUnit(int32 unitId, uint32 uniqueId);
PlacedRecord* FindIntroRecordInAnyUnit(uint32 uniqueId);
} // namespace IntroFind

// The live edit of an intro from the level editor (data type 3 only): the
// changed field is named by its byte position in the intro record.
namespace IntroEdit
{
enum Field : uint32
{
    kFieldRotation = 0,
    kFieldPosition = 16,
    kFieldSecondPoint = 48,
    kFieldUniqueId = 88,
    kFieldStreamLayer = 184,
};
enum : uint32
{
    kDataTypeIntro = 3,
    kUpdateRefile = 2,
    kFamilyMarkup = 33,
};
void IntroUpdate(uint32 updateKind, int32 unitId, uint32 dataType, uint32 changedField, Intro* intro);
// The intro a list edit is deleting at the moment (its single edits are ignored).
void SetDeletedIntro(const Intro* intro);
} // namespace IntroEdit

namespace EventCommon
{
// The folder of the id lists (default: the loader's DRM root).
void SetIdListDirectory(const char* directory);
// The unit's name from "unitlist.ids" ("" when unknown).
void GetUnitName(uint32 unitId, char* out, uint32 capacity);
// The intro's name from "introlst.ids"; without one, the object name of the
// live instance of that intro; without that, "NotFound".
bool GetIntroName(uint32 uniqueId, char* out, uint32 capacity);
// Frees both maps (they load again on the next request).
void FreeIdLists();
} // namespace EventCommon
} // namespace kiv
