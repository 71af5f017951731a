#include "GameloopDisplay.h"

#include "FreeCamMode.h"
#include "GameOptions.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "Gameloop.h"
#include "MainStartup.h"
#include "debug/DebugDisplays.h"
#include "debug/DebugFontState.h"
#include "player/PlayerManager.h"

#include "kivObjects/InstanceManager.h"
#include "kivSys/DebugFont.h"
#include "kivSys/SystemClock.h"

namespace
{
kiv::int32 s_inconsistentFrames = 0;
bool s_warningShown = false;
kiv::int32 s_lowWaterKb = 0x7FFFFFFF;
kiv::uint64 s_lowWaterTime = 0;
bool s_lowWaterSet = false;
} // namespace

kiv::int32 GAMELOOP_ArtFriendlyFps(kiv::uint32 frameMicroseconds, kiv::int32* colourClass)
{
    const kiv::int32 fps = frameMicroseconds ? kiv::int32(1000000u / frameMicroseconds) : 0;
    if (colourClass)
        *colourClass = frameMicroseconds == 0 ? 0 : fps < 26 ? 2 : fps <= 28 ? 1 : 0;
    return fps;
}

kiv::int32 GAMELOOP_GetStreamLayerWarningCount()
{
    return s_inconsistentFrames;
}

bool GAMELOOP_StreamLayerWarningShown()
{
    return s_warningShown;
}

kiv::int32 GAMELOOP_GetLowWaterKb()
{
    return s_lowWaterKb;
}

void GAMELOOP_CheckStreamLayers(bool consistent, const char* levelName)
{
    s_warningShown = false;
    if (consistent)
    {
        s_inconsistentFrames = 0;
        return;
    }
    if (++s_inconsistentFrames >= 5)
    {
        DEBUGDRAW_Printf("[Warning :  ");
        DEBUGDRAW_Printf("Loaded Streamlayers not consistent with any of the StreamLayerSets from %s", levelName);
        DEBUGDRAW_Printf("]\n");
        s_warningShown = true;
    }
}

void GAMELOOP_DrawFrameDebugDisplay(GameTracker* gt)
{
    // 1. Stream layers: every loaded layer set counts as consistent until the
    // stream-layer sets of a unit can be compared.
    if (gt->gameType != 2)
        GAMELOOP_CheckStreamLayers(true, gt->levelName);

    // 2-7. Memory.
    const bool artFriendly = GameOptions::ShowArtFriendlyFpsAndMemory().Get();
    const bool detailed = GameOptions::ShowDetailedFreeMemory().Get();
    if (!(GameOptions::ShowFreeMemoryData().Get() || artFriendly) ||
        (gt->debugFlags3 & GameTracker::kDebugFlag3MovieCapture))
        return;
    DebugFontState saved;
    const float fontScale = GameOptions::ReadFloat("Font/Debug Font Scale", 0.55f);
    if (fontScale > 0.0f)
        kiv::Font::SetScale(fontScale, fontScale);
    if (GameOptions::ShowCurrentUnitName().Get())
    {
        kiv::Font::SetCursor(200.0f, 20.0f);
        FONT_Print("%s\n", gt->levelName);
    }
    kiv::Font::SetCursor(0.0f, detailed ? 355.0f : 400.0f);
    const kiv::int32 freeBytes = GameWorld::GetStreamingHeapFree();
    const kiv::uint32 largest = GameWorld::GetStreamingHeapLargestFree();
    const float freeKb = float(freeBytes) / 1024.0f;
    const float freeMb = freeKb / 1024.0f;
    bool drewArtFriendly = false;
    if (freeKb > 1024.0f)
    {
        if (artFriendly && !detailed)
        {
            drewArtFriendly = true;
            kiv::int32 colourClass = 0;
            const kiv::int32 fps = GAMELOOP_ArtFriendlyFps(gt->frameMicroseconds, &colourClass);
            if (colourClass == 2)
            {
                kiv::Font::SetColorRGB(255, 0, 0);
                kiv::Font::SetCursor(-16.0f, 345.0f);
                kiv::Font::SetScale(6.0f * fontScale, 6.0f * fontScale);
                FONT_Print("%d\n", int(fps));
            }
            else if (colourClass == 1)
            {
                kiv::Font::SetColorRGB(255, 128, 0);
                kiv::Font::SetCursor(0.0f, 365.0f);
                kiv::Font::SetScale(4.0f * fontScale, 4.0f * fontScale);
                FONT_Print("%d\n", int(fps));
            }
            kiv::Font::SetScale(fontScale, fontScale);
            kiv::Font::SetCursor(20.0f, 410.0f);
            kiv::Font::SetColorRGB(255, 255, 255);
            InstanceManager& instances = InstanceManager::Get();
            const bool live = instances.IsInitialised();
            FONT_Print("%.2fMB Free (%d instances, %d max)", double(freeMb), live ? int(instances.GetCount()) : 0,
                       live ? int(instances.GetHighWater()) : 0);
        }
        else
        {
            kiv::Font::SetColorRGB(255, 255, 255);
            FONT_Print("fmem: %.2fKB (%.2fMB)\n", double(freeKb), double(freeMb));
        }
    }
    else
    {
        kiv::Font::SetColorRGB(255, 255, 255);
        FONT_Print("fmem: %.2fKB (%.2fMB) (max alloc: %ib) %s %s\n", double(freeKb), double(freeMb), int(largest), "",
                   "WARNING: LOW FREE MEM");
    }
    KIV_UNUSED(drewArtFriendly);
    const kiv::uint64 now = kiv::SystemClock::GetMilliseconds();
    if (!s_lowWaterSet || kiv::int32(freeKb) < s_lowWaterKb || now - s_lowWaterTime >= 10000)
    {
        s_lowWaterKb = kiv::int32(freeKb);
        s_lowWaterTime = now;
        s_lowWaterSet = true;
    }
}

void GAMELOOP_DrawBuildIdDisplay()
{
    if (GameOptions::NoCheatMode().Get() || !GameOptions::ReadBool("Debug Draw/Show Debug Data", true) ||
        !GameOptions::BuildIdDisplay().Get())
        return;
    DebugFontState saved;
    FONT_Print("Build ID: %s\n", MAIN_GetBuildId());
}

void GAMELOOP_DebugDrawPass(GameTracker* gt)
{
    if (gt->debugFlags & GameTracker::kDebugFlagModelViewer)
    {
        DEBUG_DrawStats(nullptr, gt);
        return;
    }
    const bool modeShows = gt->gameMode == GTF_MODE_RUNNING || gt->gameMode == GTF_MODE_DEBUG ||
                           gt->gameMode == GTF_MODE_DEBUG_PAUSE;
    PlayerManager* players = PlayerManager::Get();
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        Player* player = players->GetPlayer(i);
        if (player && (modeShows || player->IsInCheatMode()))
            DEBUG_DrawStats(player->GetInstance(), gt);
    }
}

namespace Gameloop
{
bool DisplayGameElements(void* cameraOwner, void* frame)
{
    KIV_ASSERT_MSG(cameraOwner != nullptr, "pCurrentCameraOwner");
    FreeCamMode::Display();
    // The scene layers, the instances' drawables, the effects and the HUD draw
    // here once the renderer draws anything.
#if KIV_DEVELOPMENT
    DEBUG_DrawSubframe(static_cast<Instance*>(cameraOwner), &gameTrackerX, frame);
#else
    KIV_UNUSED(frame);
#endif
    return true;
}
} // namespace Gameloop
