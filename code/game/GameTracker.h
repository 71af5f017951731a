#pragma once
// The game tracker gameTrackerX: one global record of the game's mode, flags,
// frame counters and time base, read and written by most game code. The
// frame timing (GAMELOOP_UpdateTimeMult) prepares its time multipliers once
// per frame; a multiplier of 1.0 is one frame at 30 frames per second.

#include "kivSys/Types.h"

enum GameTrackerMode
{
    GTF_MODE_RUNNING = 0,
    GTF_MODE_DEBUG = 1,
    GTF_MODE_PAUSE = 2,
    GTF_MODE_DEBUG_PAUSE = 3,
    GTF_MODE_WORLD_PAUSE = 4,
    GTF_MODE_MULTIPLAYER_PAUSE = 5,
};

struct GameTracker
{
    enum : kiv::uint32
    {
        // gameFlags
        kGameFlagFade = 0x80u, // read by the fade check of the mode changes
        kGameFlagExitRequested = 0x100u,
        kGameFlagWorldHeld = 0x10000000u,
        kGameFlagStreamWhilePaused = 0x20000000u,
        kGameFlagPauseReleased = 0x40000000u,
        // streamFlags
        kStreamFlagTimeFrozen = 0x1000u,
        kStreamFlagPlayerDied = 0x80000u,
        kStreamFlagRestoring = 0x200000u,
        // debugFlags
        kDebugFlagCollision = 0x20u,
        kDebugFlagModelViewerWindow = 0x80u,
        kDebugFlagScreenshotKeys = 0x4000u,
        kDebugFlagModelViewer = 0x100000u,
        kDebugFlagSingleStep = 0x200000u,
        kDebugFlagPlayerControl = 0x400000u,
        kDebugFlagFreeCamera = 0x800000u,
        kDebugFlagDebugControls = 0x8000000u,
        // debugFlags3
        kDebugFlag3MovieCapture = 0x4u,
        kDebugFlag3Timeline = 0x4000u,
        kLevelNameSize = 128,
    };

    // Stores timeMult and its x4096 copy (the engine's setter of the multiplier).
    void SetTimeMult(float mult);

    kiv::uint32 debugFlags;
    kiv::uint32 debugFlags2;
    kiv::uint32 debugFlags3;
    kiv::uint32 frameCount;
    kiv::uint32 gameClock;
    kiv::uint32 gameFlags;
    kiv::uint32 streamFlags;
    kiv::uint8 gameMode;
    kiv::uint8 exitPending;
    kiv::uint32 loopTimeTotal;
    kiv::uint32 playTimeTotal;
    kiv::uint32 gameTime;
    kiv::int32 lastLoopTime;
    float timeMultFixed;
    kiv::uint32 frameMicroseconds;
    float timeMult;
    float realTimeMult;
    float actualTimeMult;
    // The final copy of timeMult made at the end of the frame timing.
    float timeMultFinal;
    // The cinematic handler that is playing, or null.
    void* activeCinematic;
    kiv::int8 exitType;
    char levelName[kLevelNameSize];
    kiv::int32 gameType;
    // Played microseconds (game types 1 and 8, outside debug and pause modes).
    kiv::uint64 playMicrosecondsTotal;
    // Low word of the last clock reading.
    kiv::uint32 lastClockLow;
    // 1: 30 Hz, 2: 20 Hz, 3: 60 Hz fixed steps.
    kiv::int32 frameRateSelector;
    // Scale of the fixed step in 1/4096 units (4096 = 1.0).
    kiv::int32 fixedStepScale;
    // A copy of "Gameloop/Player Death Reset": a death may reset in place.
    kiv::uint8 playerDeathReset;
    // A copy of "GUIDebug/RestoreSaveGame".
    kiv::uint8 restoreSaveGame;
    // The object id of "player" (0 when the object list lacks it).
    kiv::int32 playerObjectId;
    // Set while a restart of the level is pending.
    kiv::uint32 pendingRestart;
};

extern GameTracker gameTrackerX;

// Clears the tracker to its start state (time multipliers 1.0, selector 1,
// fixed-step scale 4096).
void GAMELOOP_ResetTracker(GameTracker* tracker);
