// The input-configuration selector, the debug modes and the debug action queries.
#include "kivInput/Input.h"

#include "InputOptions.h"
#include "kivInput/InputActionMapper.h"
#include "kivInput/InputConfig.h"
#include "kivInput/InputServices.h"
#include "kivInput/InputSystem.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
int s_inputDebugMode = -1;

const InputActionMapper::ActionState* DebugActionStateOf(int controller, int action, int mode)
{
    if (mode != s_inputDebugMode)
        return nullptr;
    if (controller < 0)
        controller = 0;
    if (controller >= kInputMaxControllers || !INPUT_instances[controller])
        return nullptr;
    const InputActionMapper* mapper = INPUT_instances[controller]->GetActionMapper();
    return mapper ? mapper->GetActionState(action) : nullptr;
}

void WarnDebugInputsDisabled(const char* format, int action, int mode)
{
    (void)format;
    (void)action;
    if (mode >= 0 && InputOptions().m_noDebugInputs.Get())
        KIV_ASSERTF(false, format, action, mode);
}
} // namespace

void INPUT_SetInputConfig(int index)
{
    KIV_ASSERT_MSG(index >= 0 && index < NUM_INPUTCONFIGS, "index < NUM_INPUTCONFIGS");
    KIV_ASSERT_MSG(INPUT_IsInitialised(), "g_doneInit");
    IInputGameData* data = INPUT_GetGameData();
    const InputConfig* const* configs = data ? data->GetInputConfigs() : nullptr;
    KIV_ASSERT_MSG(configs, "globalInfo->inputconfigs");
    if (index < 0 || index >= NUM_INPUTCONFIGS || !configs || !INPUT_instances[0])
        return;
    InputSystem* system = INPUT_instances[0];
    system->SetConfig(configs[index], 0);
    if (system->GetActionMapper())
        system->ResetSections();
    INPUT_ResetState();
}

void INPUT_SetDebugMode(int mode)
{
    s_inputDebugMode = mode;
    if (INPUT_instances[0] && INPUT_instances[0]->GetActionMapper())
        INPUT_instances[0]->SetDebugModeSections();
}

void INPUT_ClearDebugMode()
{
    s_inputDebugMode = -1;
    if (INPUT_instances[0] && INPUT_instances[0]->GetActionMapper())
        INPUT_instances[0]->SetNormalSections();
}

void INPUT_ClearDebugModeAndResetSections()
{
    s_inputDebugMode = -1;
    if (INPUT_instances[0] && INPUT_instances[0]->GetActionMapper())
        INPUT_instances[0]->ResetSections();
}

int INPUT_GetDebugMode()
{
    return s_inputDebugMode;
}

bool INPUT_DebugActionState(int controller, int action, int mode)
{
    const InputActionMapper::ActionState* a = DebugActionStateOf(controller, action, mode);
    return a && a->requested;
}

bool INPUT_DebugActionPressed(int controller, int action, int mode)
{
    WarnDebugInputsDisabled("INPUT_DebugActionPressed being requested for action %d, (debugMode %d), when debug "
                            "inputs are disabled.\n",
                            action, mode);
    const InputActionMapper::ActionState* a = DebugActionStateOf(controller, action, mode);
    return a && (a->flags & InputSystem::kWentDown);
}

bool INPUT_DebugActionOn(int controller, int action, int mode)
{
    WarnDebugInputsDisabled("INPUT_DebugActionOn being requested for action %d, (debugMode %d), when debug inputs "
                            "are disabled.\n",
                            action, mode);
    const InputActionMapper::ActionState* a = DebugActionStateOf(controller, action, mode);
    return a && (a->flags & InputSystem::kDown);
}

bool INPUT_DebugActionReleased(int controller, int action, int mode)
{
    const InputActionMapper::ActionState* a = DebugActionStateOf(controller, action, mode);
    return a && (a->flags & InputSystem::kWentUp);
}

float INPUT_DebugActionAnalog(int controller, int action, int mode)
{
    const InputActionMapper::ActionState* a = DebugActionStateOf(controller, action, mode);
    return a ? a->analog : 0.0f;
}

Vector3 INPUT_DebugActionDirection(int controller, int action, int mode)
{
    const InputActionMapper::ActionState* a = DebugActionStateOf(controller, action, mode);
    return a ? a->direction : Vector3();
}

bool INPUT_DebugActionAnyButtonPressed(int controller, int mode, bool start, bool back, bool face, bool left,
                                       bool right, bool dpad)
{
    if (mode >= 0 && InputOptions().m_noDebugInputs.Get())
        KIV_ASSERT_MSG(false, "INPUT_DebugActionAnyButtonPressed being requested when debug inputs are disabled.\n");
    if (mode != s_inputDebugMode)
        return false;
    if (controller < 0)
        controller = 0;
    if (controller >= kInputMaxControllers || !INPUT_instances[controller])
        return false;
    const InputSystem* system = INPUT_instances[controller];
    auto went = [system](int button) {
        return button < int(system->GetNumButtons()) && (system->GetButtonState(button) & InputSystem::kWentDown);
    };
    if (start && went(10))
        return true;
    if (back && went(11))
        return true;
    if (face && (went(0) || went(1) || went(2) || went(3)))
        return true;
    if (left && (went(4) || went(6)))
        return true;
    if (right && (went(5) || went(7)))
        return true;
    if (dpad && (went(12) || went(13) || went(14) || went(15)))
        return true;
    return false;
}
} // namespace kiv
