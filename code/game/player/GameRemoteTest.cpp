#include "player/GameRemoteTest.h"

#include "kivSys/Types.h"

#if KIV_DEVELOPMENT
#include "GameTracker.h"
#include "Gameloop.h"
#include "GameloopLoad.h"
#include "player/PlayerManager.h"

#include "core/comm/RemComm/RemoteTestGame.h"

#include "kivSys/Alloc.h"
#include "kivSys/Allocator.h"
#include "kivSys/DebugPrintf.h"

namespace
{
class RemoteTestGame : public IRemoteTestGame
{
public:
    bool HasPrimaryPlayer() override { return PlayerManager::Get()->GetPrimaryPlayer() != nullptr; }
    // The default heap is the C heap, which has no fixed size: its figure is
    // the bytes it holds, with no margin.
    kiv::uint32 GetDefaultHeapSize() override
    {
        kiv::Allocator* heap = kiv::Alloc::GetDefaultHeapAllocator();
        return heap ? heap->GetBytesAllocated() : 0;
    }
    kiv::uint32 GetDefaultHeapMargin() override { return 0; }
    // The streaming memory the last level load started with.
    kiv::int32 GetPreContentMemory() override { return GAMELOOP_GetStreamingMemorySize(); }
    kiv::uint32 GetFrameMicroseconds() override { return gameTrackerX.frameMicroseconds; }
    // No camera exists yet to turn.
    bool SetCameraRotation(float) override { return false; }
    bool SetCameraPitch(float) override { return false; }
    // The player has no world instance to move yet.
    bool TeleportToMarkersMatching(const char*) override { return false; }
    void KillPlayer() override
    {
        if (Player* player = PlayerManager::Get()->GetPrimaryPlayer())
            player->Kill();
    }
    // Units carry no scripts yet.
    void RunUnitScript() override { kiv::DebugPrintf("[RemoteTest] the unit has no test script\n"); }
    void ReloadCurrentUnit() override
    {
        Gameloop::RequestLevelChangeByName(gameTrackerX.levelName, &gameTrackerX, 2, true);
    }
};
} // namespace

namespace GameRemoteTest
{
IRemoteTestGame* Get()
{
    static RemoteTestGame s_game;
    return &s_game;
}

void Install()
{
    SetRemoteTestGame(Get());
}

void Uninstall()
{
    if (GetRemoteTestGame() == Get())
        SetRemoteTestGame(nullptr);
}
} // namespace GameRemoteTest
#endif
