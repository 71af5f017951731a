#include "PlayerActionDispatch.h"

#include "kivSys/Array.h"

namespace
{
// Created on the first registration.
kiv::Array<PlayerActionListener*>* s_listeners = nullptr;

template <class Call>
kiv::int32 Broadcast(Call call)
{
    if (!s_listeners)
        return 0;
    kiv::int32 result = 0;
    for (kiv::uint32 i = 0; i < s_listeners->size(); ++i)
        result = call((*s_listeners)[i]);
    return result;
}
} // namespace

kiv::int32 PlayerActionListener::OnPlayerInjures(Instance*, Instance*, kiv::int32)
{
    return 0;
}
kiv::int32 PlayerActionListener::OnPlayerKills(Instance*, Instance*, kiv::int32, kiv::int32)
{
    return 0;
}
kiv::int32 PlayerActionListener::OnPlayerDies(Instance*)
{
    return 0;
}
void PlayerActionListener::OnPlayerShoots(Instance*, Instance*, kiv::int32) {}
void PlayerActionListener::OnPlayerPicksUpFlag(Instance*, Instance*) {}
void PlayerActionListener::OnPlayerDeliversFlag(Instance*, Instance*) {}
kiv::int32 PlayerActionListener::OnPlayerStartsToInteract(Instance*, Instance*, kiv::int32)
{
    return 0;
}
void PlayerActionListener::OnPlayerStopsToInteract(Instance*, Instance*, kiv::int32) {}
void PlayerActionListener::OnPlayerRevives(Instance*, Instance*) {}
void PlayerActionListener::OnPlayerHasSurvived(Instance*, kiv::int32) {}
kiv::int32 PlayerActionListener::OnPlayerExecutes(Instance*, Instance*, kiv::int32)
{
    return 0;
}
void PlayerActionListener::OnPlayerCollects(Instance*, Instance*, kiv::int32) {}

namespace PlayerActionDispatch
{
void AddListener(PlayerActionListener* listener)
{
    if (!listener)
        return;
    if (!s_listeners)
        s_listeners = KIV_NEW(kiv::Array<PlayerActionListener*>, kiv::kMemTagMisc);
    for (kiv::uint32 i = 0; s_listeners && i < s_listeners->size(); ++i)
    {
        if ((*s_listeners)[i] == listener)
            return;
    }
    if (s_listeners)
        s_listeners->push_back(listener);
}

void RemoveListener(PlayerActionListener* listener)
{
    if (!s_listeners)
        return;
    for (kiv::uint32 i = 0; i < s_listeners->size(); ++i)
    {
        if ((*s_listeners)[i] == listener)
        {
            s_listeners->erase(s_listeners->begin() + i);
            return;
        }
    }
}

void Release()
{
    KIV_DELETE(s_listeners);
    s_listeners = nullptr;
}

kiv::int32 PlayerInjures(Instance* player, Instance* victim, kiv::int32 amount)
{
    return Broadcast([&](PlayerActionListener* l) { return l->OnPlayerInjures(player, victim, amount); });
}
kiv::int32 PlayerKills(Instance* player, Instance* victim, kiv::int32 how, kiv::int32 weapon)
{
    return Broadcast([&](PlayerActionListener* l) { return l->OnPlayerKills(player, victim, how, weapon); });
}
kiv::int32 PlayerDies(Instance* player)
{
    return Broadcast([&](PlayerActionListener* l) { return l->OnPlayerDies(player); });
}
void PlayerShoots(Instance* player, Instance* weapon, kiv::int32 shots)
{
    Broadcast([&](PlayerActionListener* l) {
        l->OnPlayerShoots(player, weapon, shots);
        return 0;
    });
}
void PlayerPicksUpFlag(Instance* player, Instance* flag)
{
    Broadcast([&](PlayerActionListener* l) {
        l->OnPlayerPicksUpFlag(player, flag);
        return 0;
    });
}
void PlayerDeliversFlag(Instance* player, Instance* flag)
{
    Broadcast([&](PlayerActionListener* l) {
        l->OnPlayerDeliversFlag(player, flag);
        return 0;
    });
}
kiv::int32 PlayerStartsToInteract(Instance* player, Instance* target, kiv::int32 kind)
{
    return Broadcast([&](PlayerActionListener* l) { return l->OnPlayerStartsToInteract(player, target, kind); });
}
void PlayerStopsToInteract(Instance* player, Instance* target, kiv::int32 kind)
{
    Broadcast([&](PlayerActionListener* l) {
        l->OnPlayerStopsToInteract(player, target, kind);
        return 0;
    });
}
void PlayerRevives(Instance* player, Instance* revived)
{
    Broadcast([&](PlayerActionListener* l) {
        l->OnPlayerRevives(player, revived);
        return 0;
    });
}
void PlayerHasSurvived(Instance* player, kiv::int32 seconds)
{
    Broadcast([&](PlayerActionListener* l) {
        l->OnPlayerHasSurvived(player, seconds);
        return 0;
    });
}
kiv::int32 PlayerExecutes(Instance* player, Instance* victim, kiv::int32 how)
{
    return Broadcast([&](PlayerActionListener* l) { return l->OnPlayerExecutes(player, victim, how); });
}
void PlayerCollects(Instance* player, Instance* item, kiv::int32 count)
{
    Broadcast([&](PlayerActionListener* l) {
        l->OnPlayerCollects(player, item, count);
        return 0;
    });
}
} // namespace PlayerActionDispatch
