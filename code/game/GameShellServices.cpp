#include "GameShellServices.h"

#include "GameTracker.h"
#include "GameloopReset.h"
#include "UserManagement/UserManager.h"
#include "player/PlayerManager.h"

#include "kivGameShell/ShellFrameServices.h"
#include "kivInput/Input.h"
#include "kivInput/PadShock.h"
#include "kivObjects/InstanceManager.h"
#include "kivWorld/trigger/TriggerManager.h"

namespace
{
// The players as the trigger manager walks them. Placeholder players without
// a world instance are walked as absent (the manager skips a null instance).
class GameTriggerPlayers : public kiv::ITriggerPlayers
{
public:
    kiv::uint32 GetCount() override { return PlayerManager::Get()->GetNumPlayers(); }
    Instance* GetInstance(kiv::uint32 index) override
    {
        Player* player = PlayerManager::Get()->GetPlayer(kiv::int32(index));
        return player ? player->GetInstance() : nullptr;
    }
    bool IsDead(kiv::uint32 index) override
    {
        KIV_UNUSED(index);
        return false;
    }
    kiv::int32 GetTeam(kiv::uint32 index) override
    {
        KIV_UNUSED(index);
        return 0;
    }
    bool IsRemote(kiv::uint32 index) override
    {
        Player* player = PlayerManager::Get()->GetPlayer(kiv::int32(index));
        return player && !player->IsLocal();
    }
    kiv::int32 FindPlayer(const Instance* instance) override
    {
        if (!instance)
            return -1;
        PlayerManager* players = PlayerManager::Get();
        for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
        {
            Player* player = players->GetPlayer(i);
            if (player && player->GetInstance() == instance)
                return i;
        }
        return -1;
    }
};

class GameFrameServices : public kiv::IShellFrameServices
{
public:
    // The sound system's frame update drives the pads' force feedback; the
    // rest of sound has nothing to update yet.
    void UpdateSound(float dt) override
    {
        if (kiv::INPUT_IsInitialised())
            kiv::PADSHOCK_Update(dt);
    }
    // No triggers while a reset re-introduces the world.
    bool TriggersAllowed() override { return !GAMELOOP_IsResettingIntros(); }
    void ProcessTriggers() override
    {
        if (InstanceManager::Get().IsInitialised())
            kiv::TriggerManager::Process();
    }
    float GetGameFrameTime() override { return gameTrackerX.timeMult; }
    void UpdateUserManager() override
    {
        if (UserManager* users = UserManager::Get())
            users->Update();
    }
};

GameTriggerPlayers s_gameTriggerPlayers;
GameFrameServices s_gameFrameServices;
} // namespace

namespace GameShellServices
{
void Install()
{
    kiv::TriggerManager::SetPlayers(&s_gameTriggerPlayers);
    kiv::SetShellFrameServices(&s_gameFrameServices);
}

void Remove()
{
    if (kiv::GetShellFrameServices() == &s_gameFrameServices)
        kiv::SetShellFrameServices(nullptr);
    kiv::TriggerManager::SetPlayers(nullptr);
}
} // namespace GameShellServices
