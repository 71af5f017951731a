#pragma once
// Free camera mode, a development aid: entering it puts a free camera on top
// of the primary player's camera, takes the controls away from the player and
// switches input to the debug-camera sections; in the second state, player
// control, the camera stays where it is but the player moves again.
// States: 0 off, 1 on, 2 player control. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace FreeCamMode
{
enum State
{
    kOff = 0,
    kOn = 1,
    kPlayerControl = 2,
};

// State 0 -> 1 (nothing in another state or without a primary player).
void Enter(const kiv::Vector3& position, const kiv::Vector3& rotation, float blendTime, bool flagA, bool flagB);
void EnterAtPlayerCamera();
// 1 -> 2 and 2 -> 1.
void GivePlayerControl();
void TakePlayerControl();
// 1 or 2 -> 0.
void Leave();
kiv::int32 GetState();
// The programmer debug mode (-1 none) and its name ("DeferredLights" ...; null for none).
kiv::int32 GetProgrammerDebugMode();
void SetProgrammerDebugMode(kiv::int32 mode);
const char* GetProgrammerDebugModeName(kiv::int32 mode);
// The free camera's position and rotation when it was entered.
kiv::Vector3 GetCameraPosition();
// Prints the state and the programmer debug mode.
void Display();
// Back to off (tests).
void Reset();
} // namespace FreeCamMode
