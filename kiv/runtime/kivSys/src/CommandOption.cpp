#include "kivSys/Option.h"

#include "kivSys/OptionManager.h"

namespace kiv
{
CommandOption::CommandOption(const char* name, Command command, void* context)
    : OptionBase(name, context), m_command(command)
{
    NotifyAdded();
}

CommandOption::~CommandOption()
{
    NotifyRemoved();
}

void CommandOption::SetFromString(const char* value, const char* token, OptionSource mode)
{
    KIV_UNUSED(value);
    KIV_UNUSED(token);
    KIV_UNUSED(mode);
    if (m_flags & kOptionFlagNoParse)
        return;
    if (m_command)
        m_command(this);
}

void CommandOption::GetSavedValueString(DebugString& out) const
{
    KIV_UNUSED(out);
}

void CommandOption::GetDefaultValueString(DebugString& out) const
{
    KIV_UNUSED(out);
}

void CommandOption::GetValueString(DebugString& out) const
{
    KIV_UNUSED(out);
}

void CommandOption::GetDisplayString(DebugString& out) const
{
    KIV_UNUSED(out);
}

void CommandOption::Increment()
{
    KIV_ASSERT(false);
}

void CommandOption::Decrement()
{
    KIV_ASSERT(false);
}
} // namespace kiv
