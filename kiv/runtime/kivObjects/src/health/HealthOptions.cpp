#include "health/HealthOptions.h"

#include "kivObjects/HealthComponent.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/Instance.h"

#include "kivSys/DebugPrintf.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
TraceLog s_damageLog("Damage", &g_defaultLog, TraceLog::kOn);

struct HealthBoolOption
{
    Option<bool> m_option;
    HealthBoolOption(const char* path, const char* label, const char* help, bool defaultValue, bool devFlag)
        : m_option(path, defaultValue)
    {
        if (label)
            m_option.AddName(label);
        if (help)
            m_option.SetHelp(help);
        if (devFlag)
            m_option.SetFlags(2);
    }
};

HealthBoolOption s_debugHealth("Health and Damage/Debug Health", "Debug Health",
                               "Turns on debugging information for the health component.", false, true);
HealthBoolOption s_disableHealth("Health and Damage/Disable Health", "Disable Health",
                                 "Disables the health component of all instances.", false, true);
HealthBoolOption s_disablePlayers("Health and Damage/Disable Player(s) Health", "Disable Player(s) Health",
                                  "Disables the health component of all player instances.", false, false);
HealthBoolOption s_allowRegen("Health and Damage/Allow Regen for disabled health", "Allow Regen for disabled health",
                              "Allow Regen when health is disabled.", true, false);
HealthBoolOption s_disablePlayerDeath("Health and Damage/Disable Player Death", "Disable Player Death",
                                      "Disables death for all players (they will never go lower than 1 hp).", false,
                                      false);
HealthBoolOption s_bars("Health and Damage/Display Health Bars", "Display Health Bars",
                        "Displays simple health bars for all instances.", false, true);
HealthBoolOption s_numbers("Health and Damage/Display Health Numbers", "Display Health Numbers",
                           "Displays health current/max for all instances.", false, true);
HealthBoolOption s_states("Health and Damage/Display Health States", nullptr, nullptr, false, true);
HealthBoolOption s_print("Health and Damage/Print Damage Debug Info", nullptr, nullptr, false, true);
HealthBoolOption s_printPostDeath("Health and Damage/Print Damage Debug Info PostDeath", nullptr, nullptr, false, true);
HealthBoolOption s_lastHit("Health and Damage/Show Last Hit Direction", nullptr, nullptr, false, true);
HealthBoolOption s_drawBreakable("Health and Damage/Draw Armor: breakable armor", nullptr, nullptr, false, true);
HealthBoolOption s_drawBroken("Health and Damage/Draw Armor: broken armor", nullptr, nullptr, false, true);
HealthBoolOption s_drawNonbreakable("Health and Damage/Draw Armor: nonbreakable armor", nullptr, nullptr, false, true);
HealthBoolOption s_drawSelected("Health and Damage/Draw Armor: selected armor", nullptr, nullptr, false, true);
HealthBoolOption s_drawOther("Health and Damage/Draw Armor: other info", nullptr, nullptr, false, true);
HealthBoolOption s_disableNpc("Health and Damage/Disable NPC Health", nullptr, nullptr, false, true);
HealthBoolOption s_frameStep("Health and Damage/Go to frame-by-frame mode on death", nullptr, nullptr, false, true);
HealthBoolOption s_disableHitReacts("Health and Damage/Disable Hit Reacts", nullptr, nullptr, false, true);
HealthBoolOption s_extended("Health and Damage/Print Extended Damage Debug Info", nullptr, nullptr, false, true);
HealthBoolOption s_unclaimed("Player Menu/Experience/Assert on unclaimed kills", nullptr, nullptr, false, true);

struct ExtendedOnscreenOption
{
    Option<int> m_option;
    ExtendedOnscreenOption() : m_option("Health and Damage/Print Extended Damage Debug Onscreen", 32)
    {
        m_option.SetFlags(2);
    }
};
ExtendedOnscreenOption s_extendedOnscreen;

// "Log Instances Using Health Components": one line per health component.
void LogHealthOwners(CommandOption*)
{
    HealthComponentManager::ForEach([](HealthComponent* c) {
        const Instance* i = c->GetInstance();
        if (!i)
            DebugPrintf("Health Component Owner: NULL\n");
        else if (!i->GetName()[0])
            DebugPrintf("Health Component Owner: <unknown>\n");
        else
            DebugPrintf("Health Component Owner: %s\n", i->GetName());
    });
}
CommandOption s_logOwners("Health and Damage/Log Instances Using Health Components", &LogHealthOwners);
} // namespace

uint32 DamageLogIndex()
{
    return s_damageLog.GetIndex();
}

namespace HealthOptions
{
bool DebugHealth()
{
    return s_debugHealth.m_option.Get();
}
bool DisableHealth()
{
    return s_disableHealth.m_option.Get();
}
bool DisablePlayersHealth()
{
    return s_disablePlayers.m_option.Get();
}
bool AllowRegenForDisabledHealth()
{
    return s_allowRegen.m_option.Get();
}
bool DisablePlayerDeath()
{
    return s_disablePlayerDeath.m_option.Get();
}
bool DisplayHealthBars()
{
    return s_bars.m_option.Get();
}
bool DisplayHealthNumbers()
{
    return s_numbers.m_option.Get();
}
bool DisplayHealthStates()
{
    return s_states.m_option.Get();
}
bool PrintDamageDebugInfo()
{
    return s_print.m_option.Get();
}
bool PrintDamageDebugInfoPostDeath()
{
    return s_printPostDeath.m_option.Get();
}
bool ShowLastHitDirection()
{
    return s_lastHit.m_option.Get();
}
bool DrawBreakableArmor()
{
    return s_drawBreakable.m_option.Get();
}
bool DrawBrokenArmor()
{
    return s_drawBroken.m_option.Get();
}
bool DrawNonbreakableArmor()
{
    return s_drawNonbreakable.m_option.Get();
}
bool DrawSelectedArmor()
{
    return s_drawSelected.m_option.Get();
}
bool DrawArmorOtherInfo()
{
    return s_drawOther.m_option.Get();
}
bool AnyDrawArmor()
{
    return DrawBreakableArmor() || DrawBrokenArmor() || DrawNonbreakableArmor() || DrawSelectedArmor() ||
           DrawArmorOtherInfo();
}
bool DisableNpcHealth()
{
    return s_disableNpc.m_option.Get();
}
bool FrameByFrameOnDeath()
{
    return s_frameStep.m_option.Get();
}
bool DisableHitReacts()
{
    return s_disableHitReacts.m_option.Get();
}
bool PrintExtendedDamageDebugInfo()
{
    return s_extended.m_option.Get();
}
bool AssertOnUnclaimedKills()
{
    return s_unclaimed.m_option.Get();
}
bool AnyDamageDebug()
{
    return PrintDamageDebugInfo() || PrintExtendedDamageDebugInfo() || PrintDamageDebugInfoPostDeath() ||
           DebugHealth();
}
void SetDisableHealth(bool on)
{
    s_disableHealth.m_option.Set(on);
}
void SetDisablePlayerDeath(bool on)
{
    s_disablePlayerDeath.m_option.Set(on);
}
} // namespace HealthOptions
} // namespace kiv
