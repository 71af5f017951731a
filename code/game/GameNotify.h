#pragma once
// ZKGameNotifier: the game's notifier of world events (kiv::IGameNotifier).
// The engine tells the game through it about units initialised and dumped,
// instances created and released and cinematics starting and ending; the game
// itself calls its frame hook (the menu states' per-frame services: the save
// manager and the asynchronous tasks) and its level-loaded hook. One global
// object, installed by the start-up; its destructor puts the engine's default
// notifier back.

#include "kivResource/GameNotifier.h"

class ZKGameNotifier : public kiv::IGameNotifier
{
public:
    ZKGameNotifier() {}
    ~ZKGameNotifier() override;

    // Engine events.
    void OnUnitInit(void* unit) override;
    void OnUnitDump(void* unit) override;
    void OnObjectLoaded(void* object) override;
    void OnInstanceCreated(Instance* instance) override;
    void OnInstanceReleasing(Instance* instance) override;
    void OnCinematicStart() override;
    void OnCinematicEnd() override;

    // Game events.
    // The end of a level load: the map manager learns the unit (none yet).
    void OnUnitLoaded(void* unit);
    // The engine's statistics period ended.
    void OnStatsPeriodEnd();
    // A local player's instance crossed into another unit.
    void OnStreamPortalCrossed(Instance* instance, kiv::int32 toUnit, kiv::int32 fromUnit);
    // Each frame of the main-menu, play-game and end-of-round states: the save
    // manager's update and the asynchronous tasks.
    void OnMenuFrame();

    // An object both physical and enemy is reported and gets this flag.
    static bool IsIllegalPhysicalEnemy(kiv::uint32 flagWord, kiv::uint8 secondFlagByte);
};

// The process's notifier.
ZKGameNotifier& GetGameNotifier();
