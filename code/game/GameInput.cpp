#include "GameInput.h"

#include "kivInput/Input.h"
#include "kivInput/InputActions.h"
#include "kivInput/InputSystem.h"
#include "kivInput/PadShock.h"

namespace
{
GameInput::IGameInputForTests* s_testInput = nullptr;
bool s_failInit = false;

kiv::InputSystem* InputSystemOf(kiv::int32 device)
{
    return device >= 0 && device < kiv::kInputMaxControllers ? kiv::INPUT_instances[device] : nullptr;
}
} // namespace

namespace GameInput
{
void SetTestInput(IGameInputForTests* input)
{
    s_testInput = input;
}

void SetInitFailureForTests(bool fail)
{
    s_failInit = fail;
}

bool Init()
{
    if (s_failInit)
        return false;
    return kiv::INPUT_IsInitialised() || kiv::INPUT_Init();
}

bool InitDevice(kiv::int32 deviceNum)
{
    // The input start-up made device 0 with its input system.
    return deviceNum == 0 && InputSystemOf(0) != nullptr;
}

void Shutdown()
{
    if (kiv::INPUT_IsInitialised())
        kiv::INPUT_Shutdown();
}

void Update(bool force)
{
    if (kiv::INPUT_IsInitialised())
        kiv::INPUT_Update(force);
}

bool DebugActionState(kiv::int32 player, kiv::int32 action, kiv::int32 debugMode)
{
    if (s_testInput)
        return s_testInput->ActionState(player, action);
    return kiv::INPUT_IsInitialised() && kiv::INPUT_DebugActionState(player < 0 ? 0 : player, action, debugMode);
}

bool DebugActionPressed(kiv::int32 player, kiv::int32 action, kiv::int32 debugMode)
{
    if (s_testInput)
        return s_testInput->ActionPressed(player, action);
    return kiv::INPUT_IsInitialised() && kiv::INPUT_DebugActionPressed(player < 0 ? 0 : player, action, debugMode);
}

float DebugActionAnalog(kiv::int32 device, kiv::int32 action, kiv::int32 debugMode)
{
    if (s_testInput)
        return s_testInput->ActionState(device, action) ? 1.0f : 0.0f;
    return kiv::INPUT_IsInitialised() ? kiv::INPUT_DebugActionAnalog(device, action, debugMode) : 0.0f;
}

kiv::Vector3 DebugActionDirection(kiv::int32 device, kiv::int32 action, kiv::int32 debugMode)
{
    if (s_testInput || !kiv::INPUT_IsInitialised())
        return kiv::Vector3();
    return kiv::INPUT_DebugActionDirection(device, action, debugMode);
}

const char* GetActionName(kiv::int32 action)
{
    return kiv::INPUT_GetActionName(action);
}

void UpdateDevice(kiv::int32 device)
{
    if (kiv::InputSystem* system = InputSystemOf(device))
        system->Update();
}

void ResetSections(kiv::int32 device)
{
    if (kiv::InputSystem* system = InputSystemOf(device))
        system->ResetSections();
}

void SaveController()
{
    if (kiv::INPUT_IsInitialised())
        kiv::INPUT_SaveController();
}

void RestoreController()
{
    if (kiv::INPUT_IsInitialised())
        kiv::INPUT_RestoreController(false);
}

void StopForceFeedback()
{
    if (kiv::INPUT_IsInitialised())
        kiv::PADSHOCK_StopAll(0);
}

void SetForceFeedbackEnabled(bool on)
{
    if (!kiv::INPUT_IsInitialised())
        return;
    if (on)
        kiv::PADSHOCK_EnableVibration();
    else
        kiv::PADSHOCK_DisableVibration();
}

bool IsPadConnected(kiv::int32 pad)
{
    if (s_testInput)
        return s_testInput->PadConnected(pad);
    return kiv::INPUT_IsInitialised() && kiv::INPUT_IsControllerConnected(pad);
}

float GetPadAxis(kiv::int32 axis)
{
    if (s_testInput)
        return s_testInput->PadAxis(axis);
    kiv::InputSystem* system = InputSystemOf(0);
    return system && axis >= 0 && kiv::uint32(axis) < system->GetNumAxes() ? system->GetAxisValue(axis) : 0.0f;
}
} // namespace GameInput
