#include "debug/DebugProcess.h"

#include "FreeCamMode.h"
#include "GameInput.h"
#include "GameOptions.h"
#include "GameTracker.h"
#include "MainPaths.h"
#include "Screenshots/Screenshots.h"
#include "UniversalController/UniversalController.h"
#include "player/PlayerManager.h"

#include "kivFile/DebugFileSystem.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"
#include "kivResource/IdMap.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
const kiv::int32 kActionToggleMenu = 310;
const kiv::int32 kActionStart = 9;
const kiv::int32 kLeftTriggerAxis = 8;

bool s_stepOnce = false;
bool s_frameByFrameToggleRequested = false;
bool s_freeCameraToggleRequested = false;
bool s_playerControlToggleRequested = false;
bool s_dpadMenuActive = false;
bool s_frameByFrameIndicator = false;
bool s_anyCheatMode = false;
bool s_padButtonsBefore[4] = {};
kiv::uint32 s_reportCount = 0;
kiv::IdMap* s_introIdMap = nullptr;
kiv::uint32 s_debugRecords[10][24];

// Pad buttons 0, 2 and 3 of the D-pad menu, as their actions.
const kiv::int32 kDpadButtonActions[4] = {5, 6, 7, 8};

bool NewPress(int button)
{
    const bool down = GameInput::DebugActionState(0, kDpadButtonActions[button], -1);
    const bool press = down && !s_padButtonsBefore[button];
    s_padButtonsBefore[button] = down;
    return press;
}

void DpadOptions(kiv::uint32* flags)
{
    if (!GameOptions::EnableDPadOptions().Get())
        return;
    if (GameInput::GetPadAxis(kLeftTriggerAxis) != 0.0f)
    {
        s_dpadMenuActive = true;
        if (NewPress(0))
            s_frameByFrameToggleRequested = true;
        if (NewPress(2))
            s_freeCameraToggleRequested = true;
        if (NewPress(3))
            s_playerControlToggleRequested = true;
        KIV_UNUSED(flags);
    }
    else if (s_dpadMenuActive)
        s_dpadMenuActive = false;
}

// The ten debug records, cleared at start-up (one word each).
struct DebugRecordsStart
{
    DebugRecordsStart()
    {
        for (auto& record : s_debugRecords)
            record[0] = 0;
    }
} s_debugRecordsStart;
} // namespace

bool DEBUG_TakeStepOnce()
{
    const bool step = s_stepOnce;
    s_stepOnce = false;
    return step;
}

void DEBUG_ClearStepOnce()
{
    s_stepOnce = false;
}

void DEBUG_RequestStepOnce()
{
    s_stepOnce = true;
}

void DEBUG_RequestFrameByFrameToggle()
{
    s_frameByFrameToggleRequested = true;
}

bool DEBUG_AnyPlayerInCheatMode()
{
    return s_anyCheatMode;
}

void DEBUG_Process(Player* player, kiv::uint32* flags)
{
    KIV_ASSERT_MSG(player != nullptr, "pPlayer");
    if (!player || !flags)
        return;
    GameTracker& gt = gameTrackerX;

    // 3-4. Frame by frame.
    if (*flags & GameTracker::kDebugFlagSingleStep)
    {
        kiv::Font::SetCursor(260.0f, 13.0f);
        FONT_Print("FRAME BY FRAME MODE\n");
        if (GameInput::DebugActionPressed(0, kActionToggleMenu, -1))
        {
            if (gt.gameMode == GTF_MODE_DEBUG)
            {
                gt.gameMode = GTF_MODE_RUNNING;
                GameInput::RestoreController();
            }
            else
                gt.gameMode = GTF_MODE_DEBUG;
        }
    }
    if ((gt.gameMode == GTF_MODE_DEBUG || gt.gameMode == GTF_MODE_DEBUG_PAUSE) &&
        GameInput::DebugActionState(player->GetInputDevice(), kActionStart, -1))
    {
        gt.gameMode = GTF_MODE_RUNNING;
        GameInput::RestoreController();
    }
    // 6. The pending request of the command option.
    bool frameByFrameToggle = s_frameByFrameToggleRequested;
    s_frameByFrameToggleRequested = false;
    // 7. D-pad options.
    DpadOptions(flags);
    frameByFrameToggle = frameByFrameToggle || s_frameByFrameToggleRequested;
    s_frameByFrameToggleRequested = false;
    // 8.
    if (frameByFrameToggle)
    {
        *flags ^= GameTracker::kDebugFlagSingleStep;
        s_frameByFrameIndicator = !s_frameByFrameIndicator;
    }
    // 9-10. Free camera and player control.
    bool playerControlToggle = s_playerControlToggleRequested;
    s_playerControlToggleRequested = false;
    if (s_freeCameraToggleRequested)
    {
        s_freeCameraToggleRequested = false;
        if (FreeCamMode::GetState() != FreeCamMode::kOff)
            FreeCamMode::Leave();
        else
            FreeCamMode::EnterAtPlayerCamera();
        *flags ^= GameTracker::kDebugFlagFreeCamera;
        if (!(*flags & GameTracker::kDebugFlagFreeCamera))
            playerControlToggle = true;
    }
    if (playerControlToggle)
    {
        if (*flags & GameTracker::kDebugFlagFreeCamera)
        {
            if (*flags & GameTracker::kDebugFlagPlayerControl)
                FreeCamMode::TakePlayerControl();
            else
                FreeCamMode::GivePlayerControl();
            *flags ^= GameTracker::kDebugFlagPlayerControl;
        }
        else if (*flags & GameTracker::kDebugFlagPlayerControl)
            *flags &= ~kiv::uint32(GameTracker::kDebugFlagPlayerControl);
    }
    // 11. Cheat mode.
    if (player->IsInCheatMode())
        FONT_Print("CHEAT MODE\n");
    s_anyCheatMode = false;
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        Player* p = PlayerManager::Get()->GetPlayer(i);
        s_anyCheatMode = s_anyCheatMode || (p && p->IsLocal() && p->IsInCheatMode());
    }
}

void DEBUG_ProcessLocalPlayers(GameTracker* gt)
{
    for (kiv::int32 i = 0; i < PlayerManager::kMaxPlayers; ++i)
    {
        Player* player = PlayerManager::Get()->GetPlayer(i);
        if (player && player->IsLocal())
            DEBUG_Process(player, &gt->debugFlags);
    }
}

void DEBUG_ReportMemory()
{
    kiv::Allocator* heap = kiv::Alloc::GetDefaultAllocator();
    const kiv::uint32 allocated = heap ? heap->GetBytesAllocated() : 0;
    kiv::DebugPrintf("\nHEAP: total alloc = %d bytes, free = %d bytes\n\n", int(allocated), 0);
    char label[32];
    std::snprintf(label, sizeof(label), "Debug Report %u", s_reportCount++);
    kiv::AllocTraceLabel(label);
}

void DEBUG_SaveScreenshot()
{
    IScreenCaptureSource* source = Screenshots::GetCaptureSource();
    kiv::uint32 width = 0;
    kiv::uint32 height = 0;
    kiv::uint32* pixels = source ? source->CaptureScreen(&width, &height) : nullptr;
    if (!pixels)
        return;
    char name[32] = "";
    bool found = false;
    for (int n = 0; n < 100 && !found; ++n)
    {
        std::snprintf(name, sizeof(name), "screen%02d.tga", n);
        found = !kiv::DebugFileSystem::Get()->FileExists(name);
    }
    if (!found)
    {
        kiv::DebugPrintf("too many screenshots\n");
        source->ReleaseCapture(pixels);
        return;
    }
    // The TGA header fields are 16-bit: a larger picture cannot be stored.
    if (width > 0xFFFF || height > 0xFFFF)
    {
        kiv::DebugPrintf("screenshot of %ux%u not written\n", width, height);
        source->ReleaseCapture(pixels);
        return;
    }
    kiv::DebugFile* file = kiv::DebugFileSystem::Get()->OpenDebugFile();
    if (file && file->Open(name, kiv::DebugFile::WRITE))
    {
        kiv::uint8 header[18] = {};
        header[2] = 2;
        header[12] = kiv::uint8(width & 0xFF);
        header[13] = kiv::uint8(width >> 8);
        header[14] = kiv::uint8(height & 0xFF);
        header[15] = kiv::uint8(height >> 8);
        header[16] = 32;
        file->Write(header, sizeof(header));
        for (kiv::uint32 row = height; row-- > 0;)
            file->Write(pixels + size_t(row) * width, width * 4);
        file->Close();
    }
    KIV_DELETE(file);
    source->ReleaseCapture(pixels);
}

const void* DEBUG_GetIntroIDMap()
{
    if (!s_introIdMap)
    {
        char path[256];
        std::snprintf(path, sizeof(path), "%s\\introlst.ids", MAIN_GetDataRoot());
        s_introIdMap = kiv::IdMap::Create();
        if (s_introIdMap && !s_introIdMap->Load(path))
            kiv::DebugPrintf("DEBUG_GetIntroIDMap: %s holds no intro names\n", path);
        KIV_ASSERT_MSG(s_introIdMap != nullptr, "0 != s_introIDMap");
    }
    return s_introIdMap;
}

void DEBUG_FreeIntroIDMap()
{
    if (s_introIdMap)
        kiv::IdMap::Destroy(s_introIdMap);
    s_introIdMap = nullptr;
}

void DEBUG_SetDebugRecord(kiv::int32 index, const kiv::uint32* record)
{
    if (index >= 10)
        KIV_ASSERT_MSG(false, "index < 10");
    if (index < 0 || index >= 10 || !record)
        return;
    std::memcpy(s_debugRecords[index], record, sizeof(s_debugRecords[index]));
}

const kiv::uint32* DEBUG_GetDebugRecord(kiv::int32 index)
{
    return index >= 0 && index < 10 ? s_debugRecords[index] : nullptr;
}

bool DEBUG_WildcardMatch(const char* text, const char* pattern)
{
    if (!text || !pattern || !*text || !*pattern)
        return false;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    // The whole text against the whole pattern; on a mismatch after a star the
    // star takes one more character and the rest is tried again.
    const char* t = text;
    const char* p = pattern;
    const char* star = nullptr;
    const char* starText = nullptr;
    while (*t)
    {
        if (*p == '*')
        {
            star = p++;
            starText = t;
        }
        else if (*p && same(*p, *t))
        {
            ++p;
            ++t;
        }
        else if (star)
        {
            p = star + 1;
            t = ++starText;
        }
        else
            return false;
    }
    while (*p == '*')
        ++p;
    return !*p;
}

void DEBUG_ListInstances()
{
    InstanceManager& instances = InstanceManager::Get();
    if (!instances.IsInitialised())
        return;
    int number = 1;
    for (Instance* i = instances.GetFirst(); i; i = instances.GetNext(i), ++number)
        kiv::DebugPrintf("%4d: %-48s %8x\t[pos %8.2f %8.2f %8.2f] [rot %2.2f %2.2f %2.2f]\n", number, i->GetName(),
                         unsigned(i->introUniqueID), double(i->position.x), double(i->position.y),
                         double(i->position.z), double(i->rotation.x), double(i->rotation.y), double(i->rotation.z));
}

#if KIV_DEVELOPMENT
namespace
{
void ToggleFrameByFrame(kiv::CommandOption*)
{
    DEBUG_RequestFrameByFrameToggle();
}
void SingleStep(kiv::CommandOption*)
{
    DEBUG_RequestStepOnce();
}
kiv::CommandOption s_frameByFrameMode("Debug/Frame By Frame Mode", &ToggleFrameByFrame);
kiv::CommandOption s_frameByFrameStep("Debug/Frame By Frame Single Step", &SingleStep);
} // namespace
#endif
