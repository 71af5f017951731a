#pragma once
// Broadcast of what players do (injure, kill, die, shoot, carry a flag,
// interact, revive, survive, execute, collect) to every registered
// PlayerActionListener, in registration order. The dispatcher exists from the
// first registration on; before it, every broadcast does nothing (and answers
// 0). A result-returning broadcast answers the last listener's result (0 with
// an empty list). Main thread only; a listener must not register or remove
// listeners from inside a hook.

#include "kivSys/Types.h"

class Instance;

class PlayerActionListener
{
public:
    virtual ~PlayerActionListener() {}
    virtual kiv::int32 OnPlayerInjures(Instance* player, Instance* victim, kiv::int32 amount);
    virtual kiv::int32 OnPlayerKills(Instance* player, Instance* victim, kiv::int32 how, kiv::int32 weapon);
    virtual kiv::int32 OnPlayerDies(Instance* player);
    virtual void OnPlayerShoots(Instance* player, Instance* weapon, kiv::int32 shots);
    virtual void OnPlayerPicksUpFlag(Instance* player, Instance* flag);
    virtual void OnPlayerDeliversFlag(Instance* player, Instance* flag);
    virtual kiv::int32 OnPlayerStartsToInteract(Instance* player, Instance* target, kiv::int32 kind);
    virtual void OnPlayerStopsToInteract(Instance* player, Instance* target, kiv::int32 kind);
    virtual void OnPlayerRevives(Instance* player, Instance* revived);
    virtual void OnPlayerHasSurvived(Instance* player, kiv::int32 seconds);
    virtual kiv::int32 OnPlayerExecutes(Instance* player, Instance* victim, kiv::int32 how);
    virtual void OnPlayerCollects(Instance* player, Instance* item, kiv::int32 count);
};

namespace PlayerActionDispatch
{
// Registration (the noticeable-action manager and the others register
// themselves); a listener is held once.
void AddListener(PlayerActionListener* listener);
void RemoveListener(PlayerActionListener* listener);
// Frees the dispatcher (the game's shut-down; tests).
void Release();

kiv::int32 PlayerInjures(Instance* player, Instance* victim, kiv::int32 amount);
kiv::int32 PlayerKills(Instance* player, Instance* victim, kiv::int32 how, kiv::int32 weapon);
kiv::int32 PlayerDies(Instance* player);
void PlayerShoots(Instance* player, Instance* weapon, kiv::int32 shots);
void PlayerPicksUpFlag(Instance* player, Instance* flag);
void PlayerDeliversFlag(Instance* player, Instance* flag);
kiv::int32 PlayerStartsToInteract(Instance* player, Instance* target, kiv::int32 kind);
void PlayerStopsToInteract(Instance* player, Instance* target, kiv::int32 kind);
void PlayerRevives(Instance* player, Instance* revived);
void PlayerHasSurvived(Instance* player, kiv::int32 seconds);
kiv::int32 PlayerExecutes(Instance* player, Instance* victim, kiv::int32 how);
void PlayerCollects(Instance* player, Instance* item, kiv::int32 count);
} // namespace PlayerActionDispatch
