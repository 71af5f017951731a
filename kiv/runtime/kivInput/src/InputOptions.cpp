#include "InputOptions.h"

#include "kivInput/InputActions.h"
#include "kivInput/PCInput.h"

namespace kiv
{
void InputApplyNoDebugInputs(); // InputSections.cpp

namespace
{
void OnNoDebugInputsChanged(Option<bool>*)
{
    InputApplyNoDebugInputs();
}

void TogglePcTextPromptsCommand(CommandOption*)
{
    PCINPUT_TogglePcTextPrompts();
}

const OptionValueName<int> kOutputFilterNames[] = {
    {0, "No Debug No Tutorial No Test Actions"},
    {1, "No Debug Actions"},
    {2, "None"},
    {3, "Actions Disabled by DisableAction, no Debug"},
    {4, "Actions Disabled by DisableActionType, no Debug"},
};

struct PcInputCommands
{
    CommandOption m_togglePrompts{"Input/Toggle Pc Text Prompts", &TogglePcTextPromptsCommand};
    PcInputCommands() { m_togglePrompts.SetHelp("Toggles the display of textprompts on PC"); }
};
} // namespace

InputOptionSet::InputOptionSet()
{
    m_noDebugInputs.AddName("No_Debugs");
    m_noDebugInputs.SetHelp("Turns off debug inputs.");
    m_noDebugInputs.SetOnPostModify(&OnNoDebugInputsChanged);
    m_onlyAction.SetLimits(OptionLimits<int>(-1, INPUTACTION_MAX - 1, 1));
    m_outputFilter.SetHelp("Filter action input action debug draw");
    m_outputFilter.SetLimits(OptionLimits<int>(kOutputFilterNames, 5));
    m_specificFilter.SetLimits(OptionLimits<int>(-1, 4, 1));
    m_disableVibration.AddName("NoVibration");
    m_disableVibration.SetHelp("Disables the game pad vibrator");
}

InputOptionSet& InputOptions()
{
    static InputOptionSet s_options;
    return s_options;
}

namespace
{
PcInputCommands& PcInputCommandsInstance()
{
    static PcInputCommands s_commands;
    return s_commands;
}

const bool s_inputOptionsRegistered = (InputOptions(), PcInputCommandsInstance(), true);
} // namespace
} // namespace kiv
