#pragma once
// The game's own debug menu: a static tree of item lists handed to the
// engine's debug menu (toggles of game-tracker bits and bool options, integer
// edits, commands, submenus), and under "Chapter Select" the menu of releases,
// sprints and user stories built once at start-up from the design data's
// release plan. The progression cheats work on the trait table of the
// achievements data. Main thread only.

#include "kivSys/Types.h"

struct DebugMenuItem
{
    enum Type : kiv::int32
    {
        kToggleBits = 0,   // target: a 32-bit flag word; parameter: the bits
        kToggleOption = 2, // target: a bool option
        kInteger = 3,      // target: an int; min..max; parameter: a function after a change
        kFunction = 7,     // target: a function(parameter)
        kSubmenu = 8,      // target: the menu
        kOptionTree = 9,   // the registered option tree
        kEnd = 10,
    };
    kiv::int32 type;
    kiv::int32 minimum;
    kiv::int32 maximum;
    const char* label;
    void* target;
    kiv::int32 parameter;
};

// The design data's release plan.
struct ReleasePlanStory
{
    kiv::int32 number;
    const char* name;
    kiv::uint16 storyId;
    bool hasParameter;
    kiv::int32 parameter;
};
struct ReleasePlanSprint
{
    kiv::int32 number;
    const char* name;
    bool enabled[2];
    kiv::uint32 storyCount;
    const ReleasePlanStory* stories;
};
struct ReleasePlanRelease
{
    kiv::int32 number;
    const char* name;
    bool enabled[2];
    kiv::uint32 sprintCount;
    const ReleasePlanSprint* sprints;
};
struct ReleasePlan
{
    kiv::uint32 releaseCount;
    const ReleasePlanRelease* releases;
};

// The main menu (its first item the option tree).
const DebugMenuItem* DEBUG_GetMainMenu();
// Builds the release menu from `plan` (null: the design data's, none yet) and
// hooks it under "Chapter Select"; the menus are built once and kept.
void DEBUG_BuildReleaseMenu(const ReleasePlan* plan = nullptr);
// Frees the release menus (the game's shut-down).
void DEBUG_FreeReleaseMenu();
// The release menu built last (its first item "Back to Main Menu...").
const DebugMenuItem* DEBUG_GetReleaseMenu();
// The story switch a user-story item calls (story id, parameter); tests.
typedef void (*StorySwitch)(kiv::uint16 storyId, kiv::int32 parameter);
void DEBUG_SetStorySwitch(StorySwitch storySwitch);
// Items of a menu up to its end item.
kiv::uint32 DEBUG_CountMenuItems(const DebugMenuItem* menu);

// The progression cheats over a trait table.
struct DebugTrait
{
    kiv::int32 kind;      // 3 skill, 2 and 4 weapon upgrades, 6 injury
    kiv::uint16 gate;     // 0xFFFF none
    kiv::uint32 prerequisiteCount;
    const kiv::uint16* prerequisites;
};
struct DebugTraitTable
{
    kiv::uint32 count; // at most 256
    const DebugTrait* traits;
    kiv::uint16 special[3]; // S1 never given; S2 unlocks tier 2; S3 tier 3
};
struct DebugTraitHolder
{
    bool held[256];
    bool missingMark;
};
// Give-all passes over traits of the kinds in `kinds` (kindCount entries),
// never giving the excluded ones (excludedCount entries of `excluded`).
void DEBUG_GiveAllTraits(const DebugTraitTable& table, DebugTraitHolder& holder, const kiv::int32* kinds,
                         kiv::uint32 kindCount, const kiv::uint16* excluded, kiv::uint32 excludedCount);
// One scan marks every trait of the kinds whose gate and prerequisites are
// held; then the marked ones are given.
void DEBUG_GiveChoosableTraits(const DebugTraitTable& table, DebugTraitHolder& holder, const kiv::int32* kinds,
                               kiv::uint32 kindCount);
// Fills every player's health and ammunition ("Fill Up Ammo/Health").
void DEBUG_FillUpAmmoHealth(kiv::int32 parameter);
// The persistent debug drawing's checkpoints: a marker at the primary player
// (named kDebugDrawCheckpointName) added, and all of them removed.
const char* const kDebugDrawCheckpointName = "checkpoint";
void DEBUG_SetDebugDrawCheckpoint();
void DEBUG_ClearDebugDrawCheckpoints();
