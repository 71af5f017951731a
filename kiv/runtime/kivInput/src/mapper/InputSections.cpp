// The section table of the action mappers (one per process) and the section
// presets of the input system.
#include "kivInput/InputActionMapper.h"

#include "InputOptions.h"
#include "kivInput/InputSystem.h"
#include "kivSys/Assert.h"
#include "kivSys/InputSections.h"

namespace kiv
{
namespace
{
int32 s_sectionWords[atMAX] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32 s_sectionBackup[atMAX] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

bool IsSectionIndex(int section)
{
    return section >= 0 && section < atMAX;
}

// The engine core's view of the table (kivSys/InputSections.h).
class MapperSectionsAdapter : public IInputSections
{
public:
    int32 EnableSection(int32 section, int32 state) override
    {
        const int32 previous = InputActionMapper::GetSectionWord(section);
        InputActionMapper::SetSectionWord(section, state);
        return previous;
    }
    int32 GetSectionState(int32 section) const override { return InputActionMapper::GetSectionWord(section); }
};
MapperSectionsAdapter s_mapperSectionsAdapter;

// Writes one preset: `onTypes` on, every other type as `others`, with the
// debug, model-view, programmer-debug, tutorial and test types as given.
void ApplySectionPreset(bool others, bool debug, bool programmerDebug, bool test)
{
    for (int s = 0; s < atMAX; ++s)
        s_sectionWords[s] = others ? -1 : 0;
    s_sectionWords[atDebug] = debug ? -1 : 0;
    s_sectionWords[atModelView] = 0;
    s_sectionWords[atProgrammerDebug] = programmerDebug ? -1 : 0;
    s_sectionWords[atTutorial] = 0;
    s_sectionWords[atTest] = test ? -1 : 0;
}
} // namespace

void InputRegisterSections(bool registered)
{
    SetInputSections(registered ? &s_mapperSectionsAdapter : nullptr);
}

// "No Debug Inputs" changed: the debug section follows it at once.
void InputApplyNoDebugInputs()
{
    s_sectionWords[atDebug] = InputOptions().m_noDebugInputs.Get() ? 0 : -1;
}

int32 InputActionMapper::EnableSection(int section, bool enable)
{
    if (!IsSectionIndex(section))
    {
        KIV_ASSERT(IsSectionIndex(section));
        return 0;
    }
    const int32 previous = s_sectionWords[section];
    if (enable && section == atDebug && InputOptions().m_noDebugInputs.Get())
    {
        KIV_ASSERT_MSG(false, "InputActionMapper->EnableSection enables DEBUG actions in a 'no cheats' environment!");
        enable = false;
    }
    s_sectionWords[section] = enable ? -1 : 0;
    return previous;
}

int32 InputActionMapper::GetSectionWord(int section)
{
    return IsSectionIndex(section) ? s_sectionWords[section] : 0;
}

void InputActionMapper::SetSectionWord(int section, int32 word)
{
    if (IsSectionIndex(section))
        s_sectionWords[section] = word;
}

void InputActionMapper::SaveSections()
{
    for (int s = 0; s < atMAX; ++s)
        s_sectionBackup[s] = s_sectionWords[s];
}

void InputActionMapper::RestoreSections()
{
    for (int s = 0; s < atMAX; ++s)
        s_sectionWords[s] = s_sectionBackup[s];
}

void InputSystem::ResetSections()
{
    KIV_ASSERT_MSG(m_pActionMapper, "m_pActionMapper");
    const InputOptionSet& o = InputOptions();
    ApplySectionPreset(true, !o.m_noDebugInputs.Get(), false, o.m_enableTestActions.Get());
}

void InputSystem::SetNormalSections()
{
    KIV_ASSERT_MSG(m_pActionMapper, "m_pActionMapper");
    const InputOptionSet& o = InputOptions();
    ApplySectionPreset(true, !o.m_noDebugInputs.Get(), true, o.m_enableTestActions.Get());
}

void InputSystem::SetDebugModeSections()
{
    KIV_ASSERT_MSG(m_pActionMapper, "m_pActionMapper");
    const bool noDebug = InputOptions().m_noDebugInputs.Get();
    KIV_ASSERT_MSG(!noDebug, "InputActionMapper->EnableSection enables DEBUG actions in a 'no cheats' environment!");
    ApplySectionPreset(false, !noDebug, true, true);
}

void InputSystem::SetDebugOnlySections()
{
    KIV_ASSERT_MSG(m_pActionMapper, "m_pActionMapper");
    const InputOptionSet& o = InputOptions();
    ApplySectionPreset(false, !o.m_noDebugInputs.Get(), false, o.m_enableTestActions.Get());
}
} // namespace kiv
