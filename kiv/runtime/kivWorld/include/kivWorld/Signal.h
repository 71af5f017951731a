#pragma once
// Signals: marked faces of a unit's signal geometry. When a moving instance's
// path crosses one, the world learns that it passed the signal; a signal that
// is a stream portal moves the instance into the unit behind it. The same
// segment query tells which unit the camera looks into. Stateless free
// functions; main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct LevelData;
struct SignalRecord;
struct StreamUnit;

enum : uint32
{
    MAX_SIGNALS_CHECKED = 8,
};

struct SignalHit
{
    float t;                    // segment parameter of the hit
    const SignalRecord* signal; // null when no record carries the face's signal id
    LevelData* level;
};

// Every signal face of every loaded unit that the segment crosses (at most 8).
uint32 SIGNAL_FindSignals(SignalHit* hits, const Vector3& start, const Vector3& end);
// The per-frame check of one moving instance.
void SIGNAL_CheckInstance(Instance* instance);
// A crossing found elsewhere (a teleport): the stream portal and the game's hook.
void SIGNAL_SignalCrossed(Instance* instance, LevelData* level, const SignalRecord* signal, int32 signalId);
// Moves the instance into the unit behind the portal; a player crossing into a
// unit that is not loaded waits for it, the wait ending when the unit is
// refused or the program quits (the player then stays where it is).
uint32 SIGNAL_HandleStreamPortal(Instance* instance, const SignalRecord* signal);
// The loaded unit, other than the focus instance's, that a camera at
// `cameraPosition` sees into through a stream portal (null: none).
StreamUnit* SIGNAL_GetCameraStreamUnit(Instance* focus, const Vector3& cameraPosition);

// The player side (null queries: no player is remote or dead).
typedef bool (*SignalPlayerQuery)(const Instance* instance);
void SIGNAL_SetPlayerQueries(SignalPlayerQuery remote, SignalPlayerQuery dead);
} // namespace kiv
