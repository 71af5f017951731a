// The input module's functions: the controller slot's life cycle and the
// save/restore stack.
#include "kivInput/Input.h"

#include "InputMemTags.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/SteamStartup.h"
#include "kivInput/InputActionMapper.h"
#include "kivInput/InputClock.h"
#include "kivInput/InputConfig.h"
#include "kivInput/InputRemapDevice.h"
#include "kivInput/InputServices.h"
#include "kivInput/InputSystem.h"
#include "kivInput/PCCombinationInputDevice.h"
#include "kivInput/PCInput.h"
#include "kivInput/PadShock.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

namespace kiv
{
InputSystem* INPUT_instances[kInputMaxControllers] = {nullptr};

void InputRegisterSections(bool registered); // InputSections.cpp
void InputRegisterShellLinks(bool registered); // InputShellLinks.cpp

namespace
{
struct InputModuleState
{
    bool doneInit = false;
    int saveDepth = 0;
    bool suspended = false;
    InputRemapDevice* remap = nullptr;
};
InputModuleState s_inputModule;
} // namespace

InputRemapDevice* INPUT_GetRemapDevice()
{
    return INPUT_instances[0] ? s_inputModule.remap : nullptr;
}

bool INPUT_Init()
{
    if (s_inputModule.doneInit)
        return true;
    s_inputModule.doneInit = true;
    s_inputModule.saveDepth = 0;
    s_inputModule.suspended = false;
    PCINPUT_Init();
    PCCombinationInputDevice* combo = PCINPUT_GetDevice(0);
    if (!combo)
    {
        s_inputModule.doneInit = false;
        return false;
    }
    // The mouse stays off until the player switches it on (F3).
    PCINPUT_SetMouseEnabled(false);

    IInputGameData* data = INPUT_GetGameData();
    const InputConfig* const* configs = data ? data->GetInputConfigs() : nullptr;
    // A data set without input configurations (a tools-built test level) is
    // played without actions rather than stopped by a dialog at every start.
    if (!configs)
        DebugPrintf("INPUT_Init: the design data have no input configurations; no actions are mapped\n");
    DebugPrintf("Using default input config for controller %d! (platform override)\n", 0);

    s_inputModule.remap = KIV_NEW(InputRemapDevice, InputSystemMemTag(), combo);
    InputSystem* system = KIV_NEW(InputSystem, InputSystemMemTag(), s_inputModule.remap);
    INPUT_instances[0] = system;
    system->SetConfig(configs ? configs[0] : nullptr, 0);
    if (system->GetActionMapper())
        system->ResetSections();
    InputRegisterSections(true);
    InputRegisterShellLinks(true);
    PADSHOCK_Init();
    return true;
}

void INPUT_Update(bool force)
{
    if (!s_inputModule.doneInit || (s_inputModule.suspended && !force))
        return;
    if (INPUT_instances[0])
        INPUT_instances[0]->Update();
}

void INPUT_Shutdown()
{
    if (!s_inputModule.doneInit)
        return;
    PADSHOCK_UnloadAll();
    PADSHOCK_Shutdown();
    InputRegisterShellLinks(false);
    InputRegisterSections(false);
    KIV_DELETE(s_inputModule.remap);
    s_inputModule.remap = nullptr;
    KIV_DELETE(INPUT_instances[0]);
    INPUT_instances[0] = nullptr;
    PCINPUT_Shutdown();
    s_inputModule.doneInit = false;
    s_inputModule.suspended = false;
    s_inputModule.saveDepth = 0;
}

bool INPUT_IsInitialised()
{
    return s_inputModule.doneInit;
}

bool INPUT_IsControllerConnected(int controller)
{
    if (controller < 0 || controller >= kInputMaxControllers)
        return false;
    InputSystem* system = INPUT_instances[controller];
    return system && system->GetDevice() && system->GetDevice()->IsConnected();
}

bool INPUT_TimeSinceLastInput(int controller, uint64* milliseconds)
{
    if (controller < 0 || controller >= kInputMaxControllers || !INPUT_instances[controller])
        return false;
    const uint64 last = INPUT_instances[controller]->GetLastInputTime();
    if (last == 0)
        return false;
    const uint64 now = INPUT_GetMilliseconds();
    if (milliseconds)
        *milliseconds = now > last ? now - last : 0;
    return true;
}

bool INPUT_NoInputFor(int controller, uint64 milliseconds)
{
    uint64 since = 0;
    if (!INPUT_TimeSinceLastInput(controller, &since))
        return true;
    return since > milliseconds;
}

bool INPUT_AnyButtonInState(int controller, int mask)
{
    if (controller < 0 || controller >= kInputMaxControllers || !INPUT_instances[controller])
        return false;
    return INPUT_instances[controller]->AnyButtonInState(mask);
}

void INPUT_SaveController()
{
    KIV_ASSERT_MSG(s_inputModule.saveDepth < 2, "s_saveStatusStackDepth < 2");
    if (s_inputModule.saveDepth >= 2 || !INPUT_instances[0])
        return;
    INPUT_instances[0]->SaveState(s_inputModule.saveDepth);
    ++s_inputModule.saveDepth;
}

void INPUT_SaveControllerAndPadShock()
{
    PADSHOCK_SaveRumbles();
    INPUT_SaveController();
}

void INPUT_RestoreController(bool updateTwice)
{
    if (s_inputModule.saveDepth == 0)
    {
        DebugPrintf("INPUT: warning! trying to do a RestoreController without a SaveController!\n");
        return;
    }
    --s_inputModule.saveDepth;
    if (!INPUT_instances[0])
        return;
    INPUT_instances[0]->RestoreState(s_inputModule.saveDepth);
    INPUT_instances[0]->Update();
    if (updateTwice)
        INPUT_instances[0]->Update();
}

void INPUT_RestoreControllerAndPadShock()
{
    INPUT_RestoreController(true);
    PADSHOCK_RestoreRumbles();
}

void INPUT_ResetState()
{
    s_inputModule.saveDepth = 0;
    if (INPUT_instances[0])
        INPUT_instances[0]->ResetState();
}

void INPUT_Suspend()
{
    if (!s_inputModule.doneInit)
        return;
    INPUT_ResetState();
    s_inputModule.suspended = true;
}

void INPUT_Resume()
{
    if (!s_inputModule.doneInit)
        return;
    s_inputModule.suspended = false;
    INPUT_ResetState();
}
} // namespace kiv
