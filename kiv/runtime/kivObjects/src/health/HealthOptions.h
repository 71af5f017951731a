#pragma once
// The health components' development options ("Health and Damage/..."),
// registered at start-up with their labels, help texts and flags. Each
// accessor reads the option's current value.

#include "kivSys/Types.h"

namespace kiv
{
namespace HealthOptions
{
bool DebugHealth();
bool DisableHealth();
bool DisablePlayersHealth();
bool AllowRegenForDisabledHealth();
bool DisablePlayerDeath();
bool DisplayHealthBars();
bool DisplayHealthNumbers();
bool DisplayHealthStates();
bool PrintDamageDebugInfo();
bool PrintDamageDebugInfoPostDeath();
bool ShowLastHitDirection();
bool DrawBreakableArmor();
bool DrawBrokenArmor();
bool DrawNonbreakableArmor();
bool DrawSelectedArmor();
bool DrawArmorOtherInfo();
// Any of the five "Draw Armor" options.
bool AnyDrawArmor();
bool DisableNpcHealth();
bool FrameByFrameOnDeath();
bool DisableHitReacts();
bool PrintExtendedDamageDebugInfo();
bool AssertOnUnclaimedKills();
// Any of the damage debug options (the texts drawn at hits).
bool AnyDamageDebug();
void SetDisableHealth(bool on);
void SetDisablePlayerDeath(bool on);
} // namespace HealthOptions

// The damage trace log ("[DamageEx]", "[Damage]", "[Armor]" lines).
uint32 DamageLogIndex();
} // namespace kiv
