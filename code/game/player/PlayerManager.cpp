#include "player/PlayerManager.h"

#include "GameTracker.h"
#include "UniversalController/UniversalController.h"

#include "kivSys/Alloc.h"
#include "kivSys/DebugPrintf.h"

#include <cstdio>

Player::Player(kiv::int32 id, kiv::int32 inputDevice)
    : m_id(id), m_type(kTypeLocal), m_instance(nullptr), m_inputDevice(inputDevice), m_saveSlot(1),
      m_controller(nullptr), m_cheatMode(false), m_position()
{
    m_controller = KIV_NEW(UniversalController, kiv::kMemTagMisc, nullptr);
    m_controller->SetInputDevice(inputDevice, true);
}

Player::~Player()
{
    KIV_DELETE(m_controller);
}

void Player::Kill()
{
    gameTrackerX.streamFlags |= GameTracker::kStreamFlagPlayerDied;
}

PlayerManager::PlayerManager() : m_players(), m_unitName()
{
}

PlayerManager* PlayerManager::Get()
{
    static PlayerManager s_manager;
    return &s_manager;
}

Player* PlayerManager::GetPlayer(kiv::int32 index) const
{
    return index >= 0 && index < kMaxPlayers ? m_players[index] : nullptr;
}

kiv::uint32 PlayerManager::GetNumPlayers() const
{
    kiv::uint32 count = 0;
    for (Player* player : m_players)
        count += player ? 1 : 0;
    return count;
}

kiv::uint32 PlayerManager::GetPlayerIndicesByType(kiv::int32* indices, kiv::uint32 capacity, kiv::int32 type) const
{
    kiv::uint32 count = 0;
    for (kiv::int32 i = 0; i < kMaxPlayers && count < capacity; ++i)
    {
        if (m_players[i] && m_players[i]->GetType() == type)
            indices[count++] = i;
    }
    return count;
}

void PlayerManager::IntroducePlayers(const char* unitName, const kiv::Vector3* checkpoint)
{
    std::snprintf(m_unitName, sizeof(m_unitName), "%s", unitName ? unitName : "");
    if (!m_players[0])
    {
        m_players[0] = KIV_NEW(Player, kiv::kMemTagMisc, 0, 0);
        kiv::DebugPrintf("PlayerManager: placeholder player born in %s\n", m_unitName);
    }
    if (checkpoint)
        m_players[0]->SetPosition(*checkpoint);
}

void PlayerManager::PlaceAtUnitStart(const kiv::Vector3& start)
{
    if (m_players[0])
        m_players[0]->SetPosition(start);
}

void PlayerManager::ReleasePlayers()
{
    for (Player*& player : m_players)
    {
        KIV_DELETE(player);
        player = nullptr;
    }
    m_unitName[0] = '\0';
}
