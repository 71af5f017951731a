#include "debug/DebugMenus.h"

#include "GameTracker.h"
#include "Gameloop.h"
#include "GameloopModes.h"
#include "GameloopReset.h"
#include "player/PlayerManager.h"

#include "kivGameShell/ShellGlobals.h"
#include "kivLocale/Locale.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/OptionManager.h"
#include "kivSys/Option.h"
#include "kivSys/PauseQueue.h"
#include "kivWorld/DebugDrawPersistent.h"

#include <cstdio>
#include <cstring>

namespace
{
typedef void (*MenuFunction)(kiv::int32 parameter);

void* Fn(MenuFunction f)
{
    return reinterpret_cast<void*>(f);
}

StorySwitch s_storySwitch = nullptr;
kiv::int32 s_languageIndex = 0;

void ReloadCurrentUnit(kiv::int32)
{
    Gameloop::RequestLevelChangeByName(gameTrackerX.levelName, &gameTrackerX, 2, true);
}

void KillEnemies(kiv::int32)
{
    // No NPC exists to kill yet; the menu closes and the game resumes paused.
    gameTrackerX.gameMode = GTF_MODE_PAUSE;
    if (kiv::PauseQueue::Exists())
        kiv::PauseQueue::Get()->Unpause(GAMELOOP_PauseOwner());
}

void KillPlayers(kiv::int32)
{
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        if (Player* player = PlayerManager::Get()->GetPlayer(i))
            player->Kill();
    }
}

void SoftReset(kiv::int32)
{
}

void ToggleFpuExceptions(kiv::int32)
{
    kiv::g_floatingPointTraps = !kiv::g_floatingPointTraps;
    kiv::SetFloatingPointMode();
}

void ResetToLastCheckpoint(kiv::int32)
{
    gameTrackerX.streamFlags |= GameTracker::kStreamFlagPlayerDied;
}

void ResetIntros(kiv::int32)
{
    gameTrackerX.gameMode = GTF_MODE_RUNNING;
    const ResetIntrosFlags flags = {false, true, false, false, false};
    GAMELOOP_ResetIntros_Shutdown(flags);
    GAMELOOP_ResetIntros_Restart(flags);
}

void LanguageChanged(kiv::int32)
{
    kiv::Locale::SelectLanguage(s_languageIndex, -1);
}

void RunStory(kiv::int32 packed)
{
    if (s_storySwitch)
        s_storySwitch(kiv::uint16(kiv::uint32(packed) & 0xFFFF), packed >> 16);
}

DebugMenuItem s_mainMenu[] = {
    {DebugMenuItem::kOptionTree, 0, 0, "This should not be the Options Title", nullptr, 0},
    {DebugMenuItem::kFunction, 0, 0, "Reload Current Unit", Fn(&ReloadCurrentUnit), 0},
    {DebugMenuItem::kSubmenu, 0, 0, "Chapter Select", nullptr, 0},
    {DebugMenuItem::kFunction, 0, 0, "Fill Up Ammo/Health", Fn(&DEBUG_FillUpAmmoHealth), 0},
    {DebugMenuItem::kFunction, 0, 0, "Kill Enemies", Fn(&KillEnemies), 0},
    {DebugMenuItem::kFunction, 0, 0, "Kill Yenna Vantry", Fn(&KillPlayers), 0},
    {DebugMenuItem::kInteger, 0, 10, "Language", &s_languageIndex, 0},
    {DebugMenuItem::kFunction, 0, 0, "Soft Reset", Fn(&SoftReset), 0},
    {DebugMenuItem::kFunction, 0, 0, "Enable FPU Exceptions", Fn(&ToggleFpuExceptions), 0},
    {DebugMenuItem::kFunction, 0, 0, "Reset to Last Checkpoint", Fn(&ResetToLastCheckpoint), 0},
    {DebugMenuItem::kFunction, 0, 0, "Reset Intros", Fn(&ResetIntros), 0},
    {DebugMenuItem::kSubmenu, 0, 0, "Sound Menu...", nullptr, 0},
    {DebugMenuItem::kEnd, 0, 0, nullptr, nullptr, 0},
};

DebugMenuItem s_soundMenu[] = {
    {DebugMenuItem::kSubmenu, 0, 0, "Back to Main Menu...", s_mainMenu, 0},
    {DebugMenuItem::kToggleBits, 0, 0, "Show Voices", &gameTrackerX.debugFlags, kiv::int32(0x20000000)},
    {DebugMenuItem::kToggleBits, 0, 0, "Show Stream Levels", &gameTrackerX.debugFlags2, 0x40000},
    {DebugMenuItem::kToggleBits, 0, 0, "Show Stream Stats", &gameTrackerX.debugFlags2, 0x20000},
    {DebugMenuItem::kToggleBits, 0, 0, "Show Music Variables", &gameTrackerX.debugFlags, kiv::int32(0x10000000)},
    {DebugMenuItem::kToggleBits, 0, 0, "Show Named Music Vars", &gameTrackerX.debugFlags2, 0x1000000},
    {DebugMenuItem::kToggleBits, 0, 0, "Show Cinematic Time", &gameTrackerX.debugFlags3, 0x10},
    {DebugMenuItem::kEnd, 0, 0, nullptr, nullptr, 0},
};

struct MenuLinks
{
    MenuLinks()
    {
        s_mainMenu[11].target = s_soundMenu;
        // The "Language" item calls its function after a change.
        s_mainMenu[6].parameter = kiv::int32(reinterpret_cast<uintptr_t>(&LanguageChanged));
    }
} s_menuLinks;

DebugMenuItem* s_releaseMenu = nullptr;

// A copy of a label in memory of its own (the menus are kept for the run).
char* CopyLabel(const char* format, kiv::int32 number, const char* name)
{
    char text[160];
    if (number != 0)
        std::snprintf(text, sizeof(text), format, int(number), name ? name : "");
    else
        std::snprintf(text, sizeof(text), " %s", name ? name : "");
    const size_t length = std::strlen(text) + 1;
    char* label = static_cast<char*>(KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), kiv::uint32(length), kiv::kMemTagMisc));
    if (label)
        std::memcpy(label, text, length);
    return label;
}

DebugMenuItem* NewMenu(kiv::uint32 items)
{
    DebugMenuItem* menu = static_cast<DebugMenuItem*>(
        KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), kiv::uint32(sizeof(DebugMenuItem) * (items + 2)), kiv::kMemTagMisc));
    if (menu)
        std::memset(menu, 0, sizeof(DebugMenuItem) * (items + 2));
    return menu;
}

bool KindIn(kiv::int32 kind, const kiv::int32* kinds, kiv::uint32 count)
{
    for (kiv::uint32 i = 0; i < count; ++i)
    {
        if (kinds[i] == kind)
            return true;
    }
    return false;
}

bool IdIn(kiv::uint16 id, const kiv::uint16* ids, kiv::uint32 count)
{
    for (kiv::uint32 i = 0; i < count; ++i)
    {
        if (ids[i] == id)
            return true;
    }
    return false;
}

// Whether trait `i` may be given: its gate and prerequisites are held and
// none of them is excluded; a missing one sets the holder's mark.
bool Requirementsheld(const DebugTraitTable& table, DebugTraitHolder& holder, kiv::uint32 i, const kiv::uint16* excluded,
                      kiv::uint32 excludedCount)
{
    const DebugTrait& trait = table.traits[i];
    bool ok = true;
    if (trait.gate != 0xFFFF)
    {
        if (IdIn(trait.gate, excluded, excludedCount))
            ok = false;
        else if (trait.gate >= 256 || !holder.held[trait.gate])
        {
            holder.missingMark = true;
            ok = false;
        }
    }
    for (kiv::uint32 p = 0; p < trait.prerequisiteCount; ++p)
    {
        const kiv::uint16 need = trait.prerequisites[p];
        if (IdIn(need, excluded, excludedCount))
            ok = false;
        else if (need >= 256 || !holder.held[need])
        {
            holder.missingMark = true;
            ok = false;
        }
    }
    return ok;
}
} // namespace

const DebugMenuItem* DEBUG_GetMainMenu()
{
    return s_mainMenu;
}

namespace
{
void FreeMenuTree(DebugMenuItem* menu, bool isRoot)
{
    if (!menu)
        return;
    // Item 0 is the way back; every other submenu and label is this menu's own.
    for (kiv::uint32 i = 1; menu[i].type != DebugMenuItem::kEnd; ++i)
    {
        if (menu[i].type == DebugMenuItem::kSubmenu)
            FreeMenuTree(static_cast<DebugMenuItem*>(menu[i].target), false);
        if (menu[i].label)
            kiv::Alloc::GetDefaultAllocator()->Free(const_cast<char*>(menu[i].label));
    }
    KIV_UNUSED(isRoot);
    kiv::Alloc::GetDefaultAllocator()->Free(menu);
}
} // namespace

void DEBUG_FreeReleaseMenu()
{
    FreeMenuTree(s_releaseMenu, true);
    s_releaseMenu = nullptr;
    s_mainMenu[2].target = nullptr;
}

const DebugMenuItem* DEBUG_GetReleaseMenu()
{
    return s_releaseMenu;
}

void DEBUG_SetStorySwitch(StorySwitch storySwitch)
{
    s_storySwitch = storySwitch;
}

kiv::uint32 DEBUG_CountMenuItems(const DebugMenuItem* menu)
{
    kiv::uint32 count = 0;
    while (menu && menu[count].type != DebugMenuItem::kEnd)
        ++count;
    return count;
}

void DEBUG_FillUpAmmoHealth(kiv::int32)
{
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        if (Player* player = PlayerManager::Get()->GetPlayer(i))
            player->RefillHealth();
    }
}

void DEBUG_BuildReleaseMenu(const ReleasePlan* plan)
{
    if (s_releaseMenu)
        return;
    const kiv::uint32 releases = plan ? plan->releaseCount : 0;
    DebugMenuItem* root = NewMenu(releases);
    if (!root)
        return;
    kiv::uint32 rootCount = 0;
    root[rootCount++] = DebugMenuItem{DebugMenuItem::kSubmenu, 0, 0, "Back to Main Menu...", s_mainMenu, 0};
    for (kiv::uint32 r = 0; r < releases; ++r)
    {
        const ReleasePlanRelease& release = plan->releases[r];
        if (!release.enabled[0] && !release.enabled[1])
            continue;
        if (release.number != 0)
            kiv::DebugPrintf("Release %d: %s\n", int(release.number), release.name ? release.name : "");
        else
            kiv::DebugPrintf("%s\n", release.name ? release.name : "");
        DebugMenuItem* releaseMenu = NewMenu(release.sprintCount);
        if (!releaseMenu)
            continue;
        kiv::uint32 releaseCount = 0;
        releaseMenu[releaseCount++] = DebugMenuItem{DebugMenuItem::kSubmenu, 0, 0,
                                                    release.number != 0 ? "Back to Release Menu..."
                                                                        : "Back to Milestone Menu...",
                                                    root, 0};
        for (kiv::uint32 s = 0; s < release.sprintCount; ++s)
        {
            const ReleasePlanSprint& sprint = release.sprints[s];
            if (!sprint.enabled[0] && !sprint.enabled[1])
                continue;
            DebugMenuItem* sprintMenu = NewMenu(sprint.storyCount);
            if (!sprintMenu)
                continue;
            kiv::uint32 sprintCount = 0;
            sprintMenu[sprintCount++] =
                DebugMenuItem{DebugMenuItem::kSubmenu, 0, 0, "Back to Previous Menu...", releaseMenu, 0};
            for (kiv::uint32 u = 0; u < sprint.storyCount; ++u)
            {
                const ReleasePlanStory& story = sprint.stories[u];
                if (story.number != 0)
                    kiv::DebugPrintf("\t\tUser Story %d: %s\n", int(story.number), story.name ? story.name : "");
                else
                    kiv::DebugPrintf("\t\t%s\n", story.name ? story.name : "");
                const kiv::int32 parameter = story.hasParameter ? story.parameter : 0;
                sprintMenu[sprintCount++] =
                    DebugMenuItem{DebugMenuItem::kFunction, 0, 0, CopyLabel(" User Story %d: %s", story.number, story.name),
                                  Fn(&RunStory), kiv::int32((kiv::uint32(parameter) << 16) | story.storyId)};
            }
            sprintMenu[sprintCount] = DebugMenuItem{DebugMenuItem::kEnd, 0, 0, nullptr, nullptr, 0};
            if (sprint.number != 0)
                kiv::DebugPrintf("\tSprint %d: %s\n", int(sprint.number), sprint.name ? sprint.name : "");
            else
                kiv::DebugPrintf("\t%s\n", sprint.name ? sprint.name : "");
            releaseMenu[releaseCount++] = DebugMenuItem{DebugMenuItem::kSubmenu, 0, 0,
                                                        CopyLabel(" Sprint %d: %s", sprint.number, sprint.name),
                                                        sprintMenu, 0};
        }
        releaseMenu[releaseCount] = DebugMenuItem{DebugMenuItem::kEnd, 0, 0, nullptr, nullptr, 0};
        root[rootCount++] = DebugMenuItem{DebugMenuItem::kSubmenu, 0, 0,
                                          CopyLabel(" Release %d: %s", release.number, release.name), releaseMenu, 0};
    }
    root[rootCount] = DebugMenuItem{DebugMenuItem::kEnd, 0, 0, nullptr, nullptr, 0};
    s_releaseMenu = root;
    s_mainMenu[2].target = root;
}

void DEBUG_GiveAllTraits(const DebugTraitTable& table, DebugTraitHolder& holder, const kiv::int32* kinds,
                         kiv::uint32 kindCount, const kiv::uint16* excluded, kiv::uint32 excludedCount)
{
    const kiv::uint32 count = table.count < 256 ? table.count : 256;
    holder.missingMark = false;
    bool repeat = true;
    while (repeat)
    {
        repeat = false;
        for (kiv::uint32 i = 0; i < count; ++i)
        {
            if (holder.held[i] || !KindIn(table.traits[i].kind, kinds, kindCount) ||
                IdIn(kiv::uint16(i), excluded, excludedCount))
                continue;
            if (!Requirementsheld(table, holder, i, excluded, excludedCount))
                continue;
            holder.held[i] = true;
            repeat = holder.missingMark;
        }
    }
}

void DEBUG_GiveChoosableTraits(const DebugTraitTable& table, DebugTraitHolder& holder, const kiv::int32* kinds,
                               kiv::uint32 kindCount)
{
    const kiv::uint32 count = table.count < 256 ? table.count : 256;
    bool marked[256] = {};
    const kiv::uint16 s1 = table.special[0];
    for (kiv::uint32 i = 0; i < count; ++i)
    {
        if (!holder.held[i] && KindIn(table.traits[i].kind, kinds, kindCount) && i != s1 &&
            Requirementsheld(table, holder, i, &s1, 1))
            marked[i] = true;
    }
    for (kiv::uint32 i = 0; i < count; ++i)
    {
        if (marked[i])
            holder.held[i] = true;
    }
}

void DEBUG_SetDebugDrawCheckpoint()
{
    // A marker at the primary player, as long as the checkpoints are kept.
    const Player* player = PlayerManager::Get()->GetPrimaryPlayer();
    if (!player)
        return;
    const kiv::Vector3& at = player->GetPosition();
    kiv::DebugDrawPersistent::GetInstance()->AddVector(kDebugDrawCheckpointName, at,
                                                       kiv::Vector3(at.x, at.y, at.z + 100.0f), 0xFF00FF00u, 0.0f);
}

void DEBUG_ClearDebugDrawCheckpoints()
{
    kiv::DebugDrawPersistent::GetInstance()->RemoveByName(kDebugDrawCheckpointName);
}

namespace
{
void FillErUpCommand(kiv::CommandOption*)
{
    DEBUG_FillUpAmmoHealth(0);
}

void SetCheckpointCommand(kiv::CommandOption*)
{
    DEBUG_SetDebugDrawCheckpoint();
}

void ClearCheckpointsCommand(kiv::CommandOption*)
{
    DEBUG_ClearDebugDrawCheckpoints();
}

struct DebugMenuCommands
{
    DebugMenuCommands()
        : fillErUp("Player Menu/Fill 'er Up", &FillErUpCommand),
          setCheckpoint("Debug Draw/Set Checkpoint", &SetCheckpointCommand),
          clearCheckpoints("Debug Draw/Clear Checkpoints", &ClearCheckpointsCommand)
    {
        fillErUp.SetHelp("Refills player health and ammo for all weapons.");
    }
    kiv::CommandOption fillErUp;
    kiv::CommandOption setCheckpoint;
    kiv::CommandOption clearCheckpoints;
} s_debugMenuCommands;
} // namespace
