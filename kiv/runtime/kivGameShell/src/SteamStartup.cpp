#include "kivGameShell/SteamStartup.h"

#include "kivSys/Alloc.h"
#include "kivSys/PauseQueue.h"
#include "kivSys/TraceLog.h"

#include <strings.h>

namespace kiv
{
namespace
{
bool s_steamAvailable = false;
SteamOverlayListener* s_overlayListener = nullptr;
void (*s_suspendInput)() = nullptr;
void (*s_resumeInput)() = nullptr;

struct SteamLanguage
{
    const char* m_name;
    int32 m_id;
};
const SteamLanguage kSteamLanguages[] = {
    {"english", 0},  {"french", 1},  {"german", 2},    {"italian", 3},  {"spanish", 4},
    {"russian", 9},  {"polish", 7},  {"czech", 10},    {"dutch", 11},   {"brazilian", 6},
    {"koreana", 14}, {"tchinese", 15}, {"japanese", 5}, {"arabic", 13},
};
} // namespace

bool StartSteam()
{
    platform::PlatformClient* client = platform::GetPlatformClient();
    s_steamAvailable = false;
    if (client->Init() && client->IsClientRunning())
    {
        s_steamAvailable = true;
        GetSteamOverlayListener();
        return true;
    }
    TraceLogPrintf(g_defaultLog.GetIndex(), "Failed initializing steam because there is no steam client running");
    return false;
}

void ShutdownSteam()
{
    DeleteSteamOverlayListener();
    platform::GetPlatformClient()->Shutdown();
    s_steamAvailable = false;
}

bool IsSteamAvailable()
{
    return s_steamAvailable;
}

void RunSteamCallbacks()
{
    if (s_steamAvailable)
        platform::GetPlatformClient()->RunCallbacks();
}

SteamOverlayListener::SteamOverlayListener() : m_overlayActive(false), m_registered(true)
{
    platform::GetPlatformClient()->RegisterCallback(this, platform::PlatformClient::kCallbackOverlayActivated);
}

SteamOverlayListener::~SteamOverlayListener()
{
    if (m_registered)
        platform::GetPlatformClient()->UnregisterCallback(this);
}

void SteamOverlayListener::Run(const void* data, uint32_t size)
{
    const bool active = data && size >= 1 && *static_cast<const uint8*>(data) != 0;
    m_overlayActive = active;
    PauseQueue* queue = PauseQueue::Exists() ? PauseQueue::Get() : nullptr;
    if (!queue)
        return;
    if (active)
    {
        queue->Pause(this);
        if (s_suspendInput)
            s_suspendInput();
    }
    else
    {
        if (s_resumeInput)
            s_resumeInput();
        queue->Unpause(this);
    }
}

SteamOverlayListener* GetSteamOverlayListener()
{
    if (!s_overlayListener)
        s_overlayListener = KIV_NEW(SteamOverlayListener, kMemTagMisc);
    return s_overlayListener;
}

void DeleteSteamOverlayListener()
{
    if (s_overlayListener)
        KIV_DELETE(s_overlayListener);
    s_overlayListener = nullptr;
}

void SetOverlayInputHooks(void (*suspend)(), void (*resume)())
{
    s_suspendInput = suspend;
    s_resumeInput = resume;
}

int32 LanguageFromSteamName(const char* name)
{
    if (!name)
        return 0;
    for (const SteamLanguage& l : kSteamLanguages)
    {
        if (strcasecmp(name, l.m_name) == 0)
            return l.m_id;
    }
    return 0;
}
} // namespace kiv
