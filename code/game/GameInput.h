#pragma once
// What the game root asks of the input system: start-up, the per-frame update,
// the debug action queries, the controller save stack, the action sections and
// force feedback. One place forwards them to the input module, so the game
// loop, the mode changes and the debug processing read input one way. Until
// the input module is linked in, input reads as absent: no action is held or
// pressed, no pad is connected, and its start-up succeeds with no device.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace GameInput
{
// False when the input set-up failed.
bool Init();
bool InitDevice(kiv::int32 deviceNum);
void Shutdown();
void Update(bool force);
// Player (or -1 for any), action id, debug mode (-1 none).
bool DebugActionState(kiv::int32 player, kiv::int32 action, kiv::int32 debugMode);
bool DebugActionPressed(kiv::int32 player, kiv::int32 action, kiv::int32 debugMode);
float DebugActionAnalog(kiv::int32 device, kiv::int32 action, kiv::int32 debugMode);
kiv::Vector3 DebugActionDirection(kiv::int32 device, kiv::int32 action, kiv::int32 debugMode);
// The INPUTACTION name of `action`, null when none.
const char* GetActionName(kiv::int32 action);
void UpdateDevice(kiv::int32 device);
// The action sections of a device back to their default enable states.
void ResetSections(kiv::int32 device);
void SaveController();
void RestoreController();
void StopForceFeedback();
void SetForceFeedbackEnabled(bool on);
bool IsPadConnected(kiv::int32 pad);
// The axis value of the first pad (the left trigger is axis 8).
float GetPadAxis(kiv::int32 axis);

// A test's replacement of the input answers (null: the input module's).
class IGameInputForTests
{
public:
    virtual ~IGameInputForTests() {}
    virtual bool ActionState(kiv::int32 player, kiv::int32 action) = 0;
    virtual bool ActionPressed(kiv::int32 player, kiv::int32 action) = 0;
    virtual bool PadConnected(kiv::int32 pad) = 0;
    virtual float PadAxis(kiv::int32 axis) = 0;
};
void SetTestInput(IGameInputForTests* input);
// Makes Init fail, as a machine whose input cannot be set up (tests).
void SetInitFailureForTests(bool fail);
} // namespace GameInput
