#pragma once
// The animation tracker of the animation-components module, as far as the
// resource loader needs it: a table of animations indexed by animation id,
// each with a 16-bit reference count and its bytes (taken from the resolve
// heap), plus the count of loaded animations. The animation section fills it;
// the animation components read it.
//
// Ids must be below ANITRACKER_MAX_ANIMS: a larger one is an assertion failure
// ("animID < 22000", "handle < 22000") and the call does nothing (answers 0,
// null, false or -1). Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
enum
{
    ANITRACKER_MAX_ANIMS = 22000,
};

// Clears the tables (also frees any bytes still held).
void ANITRACKER_Init();
// Frees every animation still held and clears the tables.
void ANITRACKER_Shutdown();
// Starts `animID` with `size` bytes: animID * 2 + 1 for a new animation (count 1,
// bytes allocated), animID * 2 for a resident one (count raised). Answers 0 with
// nothing done when the bytes cannot be allocated (check ANITRACKER_GetData).
uint32 ANITRACKER_Start(uint32 animID, uint32 size);
// Lowers the count; at 0 frees the bytes (asserts the count is not 0).
void ANITRACKER_Release(uint32 handle);
uint32 ANITRACKER_GetRefCount(uint32 animID);
// Raises the count when the animation is resident; false otherwise.
bool ANITRACKER_AddRefIfResident(uint32 animID);
// `animID` when resident, else -1.
int32 ANITRACKER_Find(uint32 animID);
// The animation's bytes, or null.
void* ANITRACKER_GetData(uint32 animID);
uint32 ANITRACKER_GetNumLoaded();
// Resolves an object's animation list in place: `count` entries of 4 bytes,
// {u16 animation id, s16 index}. An id of 0 gets index -1; an id of
// ANITRACKER_MAX_ANIMS or more is an assertion failure and gets -1; an id the
// tracker does not hold (yet: objects may load before their animations) gets
// -1; a resident one gets the id. `entries` may be unaligned; null asserts
// "anim != 0".
void ANITRACKER_ResolveAnimList(void* entries, uint32 count);
} // namespace kiv
