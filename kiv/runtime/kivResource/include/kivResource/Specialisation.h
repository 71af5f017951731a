#pragma once
// Specialisation: switches the file system's specialisation mask (the bits
// that choose which variant of a section loads) and, once the file system is
// idle, reloads the loaded files whose sections depend on the changed bits.
// Runs at start-up and when the language changes. Main thread.
//
//   Specialisation::SetMaskAndWait(newMask, language);

#include "kivSys/Types.h"

namespace kiv
{
namespace Specialisation
{
enum Phase : uint32
{
    kRequested = 0, // a change is waiting for the file system to go idle
    kApplied = 1,   // the mask is set and the reloads are issued
    kDone = 2,
};

// Stores `value` (read by the sound system) and, when `mask` differs from
// the file system's, starts a change. Asserts no change is running.
void SetMask(uint32 mask, uint32 value);
// One step of a running change (nothing when done).
void Update();
// SetMask, then Update until the change is done.
void SetMaskAndWait(uint32 mask, uint32 value);
bool IsDone();
void AssertDone();
uint32 GetValue();
Phase GetPhase();
// The resolve start-up: no change running.
void Reset();
// The localisation table's reload (the shell installs it; null: none).
void SetLocalisationReload(void (*reload)());
} // namespace Specialisation
} // namespace kiv
