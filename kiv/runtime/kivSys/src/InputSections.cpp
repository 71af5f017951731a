#include "kivSys/InputSections.h"

namespace kiv
{
namespace
{
IInputSections* s_sections = nullptr;
} // namespace

void SetInputSections(IInputSections* sections)
{
    s_sections = sections;
}

IInputSections* GetInputSections()
{
    return s_sections;
}

int32 InputEnableSection(int32 section, int32 state)
{
    return s_sections ? s_sections->EnableSection(section, state) : -1;
}

int32 InputGetSectionState(int32 section)
{
    return s_sections ? s_sections->GetSectionState(section) : -1;
}
} // namespace kiv
