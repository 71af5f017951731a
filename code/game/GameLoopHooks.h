#pragma once
// What the frame timing and time dilation need of subsystems that sit above
// the game's core (cinematics, input, the save data, the debug display). Each
// installs its function when it exists; a missing one has no effect: no
// cinematic track, no debug key held, nothing stored, nothing drawn.

#include "kivSys/Types.h"

struct GameLoopHooks
{
    // The playing cinematic applies its own time-dilation track to timeMult
    // and returns the result.
    float (*m_applyCinematicDilation)(void* cinematic, float timeMult);
    // The cinematic view tool exists.
    bool (*m_cinematicViewToolExists)();
    // Debug input action `action` is held on the first pad.
    bool (*m_debugActionHeld)(int action);
    // Stores the played time (whole seconds) in the save data.
    void (*m_storePlayTimeSeconds)(kiv::uint32 seconds);
    // Draws one line of debug text at (x, y).
    void (*m_drawDebugText)(float x, float y, const char* text);
};

// The installed hooks (all null at start).
GameLoopHooks& GetGameLoopHooks();
