#include "kivObjects/UserDataComponent.h"

#include "kivObjects/Instance.h"

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
// Registered with the others at static initialisation.
Option<bool>& s_userDataLogging = UserDataComponent::LoggingOption();
TraceLog s_userDataLog("UserData", &g_defaultLog, TraceLog::kOn);
} // namespace

Option<bool>& UserDataComponent::LoggingOption()
{
    static Option<bool> s_option("Object/UserData Component Logging", false);
    return s_option;
}

void UserDataComponent::SetExtraData(InstanceUserData* block)
{
    // The old block belongs to the game object it is part of (a base of the
    // player record, a composite, ...): it is reported, never freed here.
    if (block && m_extraData && s_userDataLogging.Get())
        TraceLogPrintf(s_userDataLog.GetIndex(), "UserDataComponent Warning: ExtraData already exists on %s.\n",
                       m_instance ? m_instance->GetName() : "");
    m_extraData = block;
}
} // namespace kiv
