#include "GUIComm/GUIGameMessageHandler.h"

#include "GameOptions.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "Gameloop.h"
#include "MainTracker.h"
#include "debug/DebugMenus.h"
#include "player/PlayerManager.h"

#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivWorld/RunnableManager.h"

#include <cstring>

namespace
{
enum : kiv::uint16
{
    kMessageSetting = 7,
    kMessageReport = 9,
    kMessageRun = 16,
};

GUIGameSettings s_settings = {-1, 0, 10.0f, 0.0f, 0, 0, {0, 0, 0, 0}, 0, 0, 0.0f, 0.0f, 0.0f};

// The setting payload: a 32-bit kind (1 integer or on/off, 2 float) and the value.
struct SettingPayload
{
    kiv::uint32 kind;
    union
    {
        kiv::int32 i;
        float f;
    } value;
};
static_assert(sizeof(SettingPayload) == 8, "setting payload layout");

void SetBit(kiv::uint32& word, kiv::uint32 bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

void SendSetting(kiv::uint32 number, kiv::uint32 kind, kiv::int32 i, float f)
{
    kiv::GUIComm* link = kiv::GUIComm::GetConnected();
    if (!link)
        return;
    SettingPayload payload;
    payload.kind = kind;
    if (kind == 2)
        payload.value.f = f;
    else
        payload.value.i = i;
    link->SendMessage(kMessageSetting, number, kiv::uint16(sizeof(payload)), &payload);
}

void ReportSettings()
{
    SendSetting(60, 2, 0, s_settings.reportedFloat);
    SendSetting(88, 1, (gameTrackerX.debugFlags3 & 0x80000000u) ? 1 : 0, 0.0f);
    SendSetting(1000, 1, (gameTrackerX.debugFlags3 & GameTracker::kDebugFlag3Timeline) ? 1 : 0, 0.0f);
}

// The name of a run request: the payload up to its terminator, or its whole
// length when it has none (the copy always ends).
void ReadRunName(const kiv::SkarnGuiMsg* header, const void* payload, char* out, size_t capacity)
{
    KIV_ASSERT_MSG(payload && header->length, "data && msg->length");
    out[0] = '\0';
    if (!payload || header->length == 0)
        return;
    const size_t take = header->length < capacity - 1 ? header->length : capacity - 1;
    std::memcpy(out, payload, take);
    out[take] = '\0';
}

void RunRequest(kiv::uint32 typeWord, const kiv::SkarnGuiMsg* header, const void* payload)
{
    if (typeWord != 0 && typeWord != 1)
        return;
    char name[GameTracker::kLevelNameSize];
    ReadRunName(header, payload, name, sizeof(name));
    if (gameTrackerX.streamFlags & GameTracker::kStreamFlagRestoring)
        GameWorld::SaveGameToArea();
    if (typeWord == 0)
    {
        kiv::DebugPrintf("GUI requested run on level: %s\n", name);
        Gameloop::RequestLevelChangeByName(name, &gameTrackerX, 2, true);
        return;
    }
    // A runnable names its unit in its own file; one that does not load runs
    // the empty unit name.
    kiv::DebugPrintf("GUI requested run on runnable: %s\n", name);
    const char* unit = "";
    if (kiv::RunnableManager* runnables = kiv::RunnableManager::GetInstance())
    {
        runnables->SetRunnable(name);
        runnables->LoadRunnable();
        unit = runnables->GetUnitName();
    }
    Gameloop::RequestLevelChangeByName(unit, &gameTrackerX, 2, true);
}

bool SetSetting(kiv::uint32 number, const kiv::SkarnGuiMsg* header, const void* payload)
{
    SettingPayload value = {0, {0}};
    if (payload && header->length >= sizeof(value))
        std::memcpy(&value, payload, sizeof(value));
    const bool on = value.value.i != 0;
    GameTracker& gt = gameTrackerX;
    switch (number)
    {
    case 1:
        DEBUG_FillUpAmmoHealth(0);
        return true;
    case 2:
        gt.debugFlags ^= GameTracker::kDebugFlagSingleStep;
        return true;
    case 7:
        SetBit(gt.debugFlags3, GameTracker::kDebugFlag3MovieCapture, on);
        return true;
    case 8:
        GameOptions::HardCheat().Set(on);
        return true;
    case 45:
        s_settings.senseIndex = value.value.i;
        return true;
    case 47:
    case 73:
        return true;
    case 59:
        s_settings.playerInt = value.value.i;
        return true;
    case 60:
        s_settings.reportedFloat = value.value.f;
        return true;
    case 63:
        s_settings.playerFloat = value.value.f;
        return true;
    case 88:
        SetBit(gt.debugFlags3, 0x80000000u, on);
        return true;
    case 602:
    case 603:
    case 604:
        s_settings.toolPosition[number - 602] = value.value.f;
        return true;
    case 605:
        if (Player* player = PlayerManager::Get()->GetPrimaryPlayer())
            player->SetPosition(kiv::Vector3(s_settings.toolPosition[0], s_settings.toolPosition[1],
                                             s_settings.toolPosition[2], s_settings.toolPosition[3]));
        return true;
    case 606:
        if (Player* player = PlayerManager::Get()->GetPrimaryPlayer())
        {
            const kiv::Vector3& p = player->GetPosition();
            s_settings.toolPosition[0] = p.x;
            s_settings.toolPosition[1] = p.y;
            s_settings.toolPosition[2] = p.z;
            s_settings.toolPosition[3] = p.w;
            for (kiv::uint32 i = 0; i < 3; ++i)
                SendSetting(602 + i, 2, 0, s_settings.toolPosition[i]);
        }
        return true;
    case 1000:
        SetBit(gt.debugFlags3, GameTracker::kDebugFlag3Timeline, on);
        return true;
    case 1002:
        s_settings.timelineLength = float(value.value.i) * 0.01f;
        return true;
    case 1005:
        s_settings.timelineScale = float(value.value.i) * 0.1f;
        return true;
    case 1006:
        s_settings.timelineStep = float(1000 - value.value.i) * 0.001f;
        return true;
    default:
        break;
    }
    if (number >= 65 && number <= 67)
    {
        SetBit(s_settings.playerBlendFlags, 1u << (number - 65), on);
        return true;
    }
    if ((number >= 78 && number <= 82) || (number >= 84 && number <= 87))
    {
        SetBit(s_settings.markupFlags, 1u << (number <= 82 ? number - 78 : number - 84 + 5), on);
        return true;
    }
    static const struct
    {
        kiv::uint32 number;
        kiv::uint32 bit;
    } kCombatBits[] = {{813, 0x100},   {814, 0x200},    {820, 0x8000},   {821, 0x10000},  {822, 0x20000},
                       {823, 0x40000}, {825, 0x200000}, {826, 0x400000}, {827, 0x800000}, {828, 0x1000000}};
    for (const auto& entry : kCombatBits)
    {
        if (entry.number == number)
        {
            SetBit(s_settings.combatFlags, entry.bit, on);
            return true;
        }
    }
    if (number >= 1010 && number <= 1150 && (number - 1010) % 10 == 0)
    {
        SetBit(s_settings.animChannels, 1u << ((number - 1010) / 10), on);
        return true;
    }
    return false;
}
} // namespace

GUIGameSettings& GetGUIGameSettings()
{
    return s_settings;
}

int GUIGameMessageHandler(const kiv::SkarnGuiMsg* header, const void* payload)
{
    if (!header)
        return 0;
    switch (header->id)
    {
    case kMessageReport:
        ReportSettings();
        return 1;
    case kMessageRun:
        RunRequest(header->type, header, payload);
        MainTracker_MenuReset();
        return 1;
    case kMessageSetting:
        return SetSetting(header->type, header, payload) ? 1 : 0;
    default:
        return 0;
    }
}
