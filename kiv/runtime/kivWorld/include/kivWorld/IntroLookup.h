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
