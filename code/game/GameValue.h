#pragma once
// Game values: a fixed table of 53 numbered float settings shared by the
// scripts, the menus and the save system (volumes, camera and aim inversion,
// control scheme, language, played time). Each has a default and an apply
// operation that pushes a new value into the system it controls; applying
// runs before storing, so an apply can compare with the stored old value.

#include "kivSys/Types.h"

enum
{
    kGameValueCount = 53,
    kGameValuePlayedSeconds = 38,
};

// What the apply operations reach in other subsystems. Installed by the game
// once they exist; without it values are stored and only logged.
class IGameValueTargets
{
public:
    virtual ~IGameValueTargets() {}
    // Global sound volume 0, 1 or 2 (ids 1..3).
    virtual void SetSoundVolume(int which, int volume) = 0;
    // Shell settings: id 4 (also handed to the display) and id 5.
    virtual void SetShellSetting(int id, float value) = 0;
    // An option of the save data, by game-value id.
    virtual void SetSaveOption(int id, int value) = 0;
    // The save data's option-flag bit 0x02 (vibration) and force feedback.
    virtual void SetVibration(bool on) = 0;
    // A test rumble with (0, 180, 61440).
    virtual void PlayTestRumble(int a, int b, int c) = 0;
    // False while the input system is not initialised.
    virtual bool ApplyInputConfig(int config) = 0;
    // Text language and voice language.
    virtual void SetLanguage(int textLanguage, int voiceLanguage) = 0;
    // Input-mapper option 2 or 3.
    virtual void SetInputMapperOption(int option, bool on) = 0;
};

void GameValue_SetTargets(IGameValueTargets* targets);
// With apply, runs the entry's apply operation, then stores the value. Ids
// outside 0..52 are refused (asserted) and change nothing.
void GameValue_Set(int id, float value, bool apply);
// 0 for an id outside 0..52.
float GameValue_Get(int id);
void GameValue_SetWord(int id, kiv::uint16 word);
kiv::uint16 GameValue_GetWord(int id);
// Every value back to its default, every word 0.
void GameValue_ResetAll();
