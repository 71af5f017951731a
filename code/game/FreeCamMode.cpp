#include "FreeCamMode.h"

#include "GameInput.h"
#include "UniversalController/UniversalController.h"
#include "player/PlayerManager.h"

#include "kivSys/DebugFont.h"

namespace
{
const char* const kProgrammerModeNames[] = {"DeferredLights", "Clouds", "MegaParticles", "SkinOverlay",
                                            "Decal", "Chunks", "Atmosphere", "DebugConsole"};

kiv::int32 s_state = FreeCamMode::kOff;
kiv::int32 s_programmerMode = -1;
kiv::Vector3 s_cameraPosition;
kiv::Vector3 s_cameraRotation;
float s_savedCameraValue = 0.0f;

UniversalController* PrimaryController()
{
    Player* player = PlayerManager::Get()->GetPrimaryPlayer();
    return player ? player->GetController() : nullptr;
}
} // namespace

namespace FreeCamMode
{
void Reset()
{
    s_state = kOff;
    s_programmerMode = -1;
    s_cameraPosition = kiv::Vector3();
    s_cameraRotation = kiv::Vector3();
}

kiv::int32 GetState()
{
    return s_state;
}

kiv::int32 GetProgrammerDebugMode()
{
    return s_programmerMode;
}

void SetProgrammerDebugMode(kiv::int32 mode)
{
    s_programmerMode = mode >= 0 && mode < 8 ? mode : -1;
}

const char* GetProgrammerDebugModeName(kiv::int32 mode)
{
    return mode >= 0 && mode < 8 ? kProgrammerModeNames[mode] : nullptr;
}

kiv::Vector3 GetCameraPosition()
{
    return s_cameraPosition;
}

void Enter(const kiv::Vector3& position, const kiv::Vector3& rotation, float blendTime, bool flagA, bool flagB)
{
    KIV_UNUSED(blendTime);
    KIV_UNUSED(flagA);
    KIV_UNUSED(flagB);
    Player* player = PlayerManager::Get()->GetPrimaryPlayer();
    if (s_state != kOff || !player)
        return;
    s_state = kOn;
    s_programmerMode = -1;
    if (UniversalController* controller = player->GetController())
        controller->DisableAllActionTracking();
    // The free camera controller goes on the player's camera here once
    // cameras exist; the camera value it zeroes is kept for the way back.
    s_cameraPosition = position;
    s_cameraRotation = rotation;
    s_savedCameraValue = 0.0f;
}

void EnterAtPlayerCamera()
{
    Player* player = PlayerManager::Get()->GetPrimaryPlayer();
    Enter(player ? player->GetPosition() : kiv::Vector3(), kiv::Vector3(), 0.5f, true, true);
}

void GivePlayerControl()
{
    if (s_state != kOn || !PlayerManager::Get()->GetPrimaryPlayer())
        return;
    s_state = kPlayerControl;
    s_programmerMode = -1;
    if (UniversalController* controller = PrimaryController())
        controller->ResetActionTracking();
}

void TakePlayerControl()
{
    if (s_state != kPlayerControl || !PlayerManager::Get()->GetPrimaryPlayer())
        return;
    s_state = kOn;
    if (UniversalController* controller = PrimaryController())
        controller->DisableAllActionTracking();
}

void Leave()
{
    if (s_state == kPlayerControl)
        TakePlayerControl();
    if (s_state != kOn || !PlayerManager::Get()->GetPrimaryPlayer())
        return;
    s_state = kOff;
    s_programmerMode = -1;
    if (Player* player = PlayerManager::Get()->GetPrimaryPlayer())
        GameInput::ResetSections(player->GetInputDevice());
    KIV_UNUSED(s_savedCameraValue);
    if (UniversalController* controller = PrimaryController())
        controller->ResetActionTracking();
}

void Display()
{
    if (s_state == kOn)
        FONT_Print("\n    Free Cam Mode ON\n");
    else if (s_state == kPlayerControl)
        FONT_Print("\n    Free Cam Mode PLAYER CONTROL\n");
    if (const char* name = GetProgrammerDebugModeName(s_programmerMode))
    {
        kiv::Font::SetCursor(10.0f, 55.0f);
        kiv::Font::SetScale(0.6f, 0.6f);
        kiv::Font::SetColorRGB(128, 128, 128);
        FONT_Print("Programmer Debug Mode: %s \n", name);
    }
}
} // namespace FreeCamMode
