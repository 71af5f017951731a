#pragma once
// PlayerManager: the players of the game, as far as the game loop needs them
// so far. The player character itself does not exist yet: a level start births
// one local placeholder player (type local, input device 0, with its universal
// controller) at the checkpoint or at the unit's start. It has no world
// instance; killing it flags the death for the game loop's death check.
// Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;
class UniversalController;

class Player
{
public:
    enum Type
    {
        kTypeLocal = 0,
        kTypeRemote = 1,
    };
    Player(kiv::int32 id, kiv::int32 inputDevice);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    kiv::int32 GetId() const { return m_id; }
    kiv::int32 GetType() const { return m_type; }
    bool IsLocal() const { return m_type == kTypeLocal; }
    Instance* GetInstance() const { return m_instance; }
    kiv::int32 GetInputDevice() const { return m_inputDevice; }
    // The persistent data's save slot; -1 without persistent data.
    kiv::int32 GetSaveSlot() const { return m_saveSlot; }
    UniversalController* GetController() const { return m_controller; }
    bool IsInCheatMode() const { return m_cheatMode; }
    void SetCheatMode(bool on) { m_cheatMode = on; }
    const kiv::Vector3& GetPosition() const { return m_position; }
    void SetPosition(const kiv::Vector3& position) { m_position = position; }
    // Kills the player: the game loop handles the death in its next frame.
    void Kill();
    void RefillHealth() {}

private:
    kiv::int32 m_id;
    kiv::int32 m_type;
    Instance* m_instance;
    kiv::int32 m_inputDevice;
    kiv::int32 m_saveSlot;
    UniversalController* m_controller;
    bool m_cheatMode;
    kiv::Vector3 m_position;
};

class PlayerManager
{
public:
    enum
    {
        kMaxPlayers = 8,
    };

    static PlayerManager* Get();

    Player* GetPlayer(kiv::int32 index) const;
    // The first player (the debug player option chooses another once it exists).
    Player* GetPrimaryPlayer() const { return GetPlayer(0); }
    // Indices of the players of `type` (0 local), at most `capacity`; the count.
    kiv::uint32 GetPlayerIndicesByType(kiv::int32* indices, kiv::uint32 capacity, kiv::int32 type) const;
    kiv::uint32 GetNumPlayers() const;

    // Births the local placeholder player when there is none, at `checkpoint`
    // when given (the unit's start otherwise, see PlaceAtUnitStart).
    void IntroducePlayers(const char* unitName, const kiv::Vector3* checkpoint);
    void PlaceAtUnitStart(const kiv::Vector3& start);
    void IntroduceIntoWorld() {}
    // Releases every player.
    void ReleasePlayers();
    bool HasPendingPlayer() const { return false; }
    void ResetPendingPlayer() {}
    // The unit the players were introduced into ("" when none).
    const char* GetUnitName() const { return m_unitName; }

private:
    PlayerManager();

    Player* m_players[kMaxPlayers];
    char m_unitName[128];
};
