#pragma once
// The input module's functions: start-up and shut-down of the controller
// slot, its per-frame update, suspension while the window is inactive, the
// save/restore stack, the input-configuration selector, the debug modes and
// the action queries. The PC uses one controller slot (controller 0); every
// query for controller 1 or more answers as for an absent controller.
// Main thread only.

#include "kivInput/InputActions.h"
#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class InputRemapDevice;
class InputSystem;

enum
{
    kInputMaxControllers = 1,
};
// One input system per controller slot (null when absent).
extern InputSystem* INPUT_instances[kInputMaxControllers];

// The remapping device of slot 0, or null.
InputRemapDevice* INPUT_GetRemapDevice();

// Creates the devices and slot 0's input system over configuration 0, starts
// force feedback and hands the window's events to the keyboard and mouse.
// False when the PC input set-up failed (nothing is created then).
bool INPUT_Init();
// Updates slot 0 unless the module is suspended (force: update anyway).
void INPUT_Update(bool force);
void INPUT_Shutdown();
bool INPUT_IsInitialised();
bool INPUT_IsControllerConnected(int controller);
// False for controller >= 1 or when no input ever arrived.
bool INPUT_TimeSinceLastInput(int controller, uint64* milliseconds);
bool INPUT_NoInputFor(int controller, uint64 milliseconds);
bool INPUT_AnyButtonInState(int controller, int mask);
// Two levels at most ("s_saveStatusStackDepth < 2").
void INPUT_SaveController();
void INPUT_SaveControllerAndPadShock();
void INPUT_RestoreController(bool updateTwice);
void INPUT_RestoreControllerAndPadShock();
void INPUT_ResetState();
void INPUT_Suspend();
void INPUT_Resume();

// Input configurations (0..NUM_INPUTCONFIGS-1).
void INPUT_SetInputConfig(int index);
// Debug modes (-1: none); the action queries answer only for the current mode.
void INPUT_SetDebugMode(int mode);
void INPUT_ClearDebugMode();
void INPUT_ClearDebugModeAndResetSections();
int INPUT_GetDebugMode();
bool INPUT_DebugActionState(int controller, int action, int mode);
bool INPUT_DebugActionPressed(int controller, int action, int mode);
bool INPUT_DebugActionOn(int controller, int action, int mode);
bool INPUT_DebugActionReleased(int controller, int action, int mode);
float INPUT_DebugActionAnalog(int controller, int action, int mode);
Vector3 INPUT_DebugActionDirection(int controller, int action, int mode);
bool INPUT_DebugActionAnyButtonPressed(int controller, int mode, bool start, bool back, bool face, bool left,
                                       bool right, bool dpad);
} // namespace kiv
