#include "core/comm/RemComm/RemoteTestCommands.h"

#include "core/comm/RemComm/CommLayer.h"
#include "core/comm/RemComm/RemoteTestGame.h"
#include "core/event/EventListener.h"
#include "core/event/EventMsg.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
IRemoteTestGame* s_remoteTestGame = nullptr;

enum
{
    kRemoteCommandCount = 12,
    kReplyBufferSize = 128,
};

EventListener* s_remoteCommandListeners[kRemoteCommandCount] = {};

void SendRemoteReply(kiv::uint32 type, const char* text)
{
    CommLayer_Send(CommLayer::kOriginGame, type, kiv::uint32(std::strlen(text) + 1), text);
}

// Degrees in the text (a missing or non-numeric text gives 0) as radians.
float RemoteCommandRadians(const Msg* msg)
{
    const char* text = GetRemoteCommandText(msg);
    const float degrees = text ? float(std::atof(text)) : 0.0f;
    return degrees * 0.0174532924f;
}

bool HavePrimaryPlayer()
{
    return s_remoteTestGame && s_remoteTestGame->HasPrimaryPlayer();
}

void OnRemotePing(EventListener*, const kiv::GlobalEnum&, Msg* msg)
{
    if (!HavePrimaryPlayer())
        return;
    const char* text = GetRemoteCommandText(msg);
    kiv::DebugPrintf("Got ping! %s \n", text ? text : "(null)");
    kiv::DebugPrintf("Ping back out!\n");
    SendRemoteReply(1, "Ping: hello back");
}

void OnRemoteScript(EventListener*, const kiv::GlobalEnum&, Msg*)
{
    if (HavePrimaryPlayer())
        s_remoteTestGame->RunUnitScript();
}

void OnRemoteMemoryCapture(EventListener*, const kiv::GlobalEnum&, Msg* msg)
{
    if (!HavePrimaryPlayer())
        return;
    const char* label = GetRemoteCommandText(msg);
    kiv::DebugPrintf("Reporting Memory Label: %s \n", label ? label : "(null)");
    kiv::int32 value;
    if (label && std::strstr(label, "InitialHeap"))
        value = kiv::int32(s_remoteTestGame->GetDefaultHeapSize());
    else if (label && std::strstr(label, "PreContent"))
        value = s_remoteTestGame->GetPreContentMemory();
    else
        value = kiv::int32(s_remoteTestGame->GetDefaultHeapSize() - s_remoteTestGame->GetDefaultHeapMargin());
    char reply[kReplyBufferSize];
    std::snprintf(reply, sizeof(reply), "BasicMemoryCapture:%d\n", int(value));
    SendRemoteReply(4, reply);
}

void OnRemoteFpsCapture(EventListener*, const kiv::GlobalEnum&, Msg*)
{
    if (!HavePrimaryPlayer())
        return;
    // A frame of 0 microseconds (before the first measured frame) reports 0.
    const kiv::uint32 us = s_remoteTestGame->GetFrameMicroseconds();
    const int fps = us ? int(1000000u / us) : 0;
    char reply[kReplyBufferSize];
    std::snprintf(reply, sizeof(reply), "BasicFpsCapture:%d\n", fps);
    SendRemoteReply(5, reply);
}

void OnRemoteRotateCamera(EventListener*, const kiv::GlobalEnum&, Msg* msg)
{
    if (!HavePrimaryPlayer())
        return;
    const char* text = GetRemoteCommandText(msg);
    kiv::DebugPrintf("Rotating camera to: %s degrees \n", text ? text : "(null)");
    s_remoteTestGame->SetCameraRotation(RemoteCommandRadians(msg));
}

void OnRemoteTeleport(EventListener*, const kiv::GlobalEnum&, Msg* msg)
{
    if (!HavePrimaryPlayer())
        return;
    const char* text = GetRemoteCommandText(msg);
    if (text) // a missing argument matches no marker
        s_remoteTestGame->TeleportToMarkersMatching(text);
}

void OnRemoteSkew(EventListener*, const kiv::GlobalEnum&, Msg*)
{
}

void OnRemoteKill(EventListener*, const kiv::GlobalEnum&, Msg*)
{
    if (HavePrimaryPlayer())
        s_remoteTestGame->KillPlayer();
}

void OnRemoteResetIntros(EventListener*, const kiv::GlobalEnum&, Msg*)
{
    if (!HavePrimaryPlayer())
        return;
    kiv::DebugPrintf("Resetting Intros. -CURRENTLY NOT FUNCTIONAL\n");
    SendRemoteReply(10, "ResetIntros: Intros Reset.\n");
}

void OnRemoteReloadUnit(EventListener*, const kiv::GlobalEnum&, Msg*)
{
    if (!HavePrimaryPlayer())
        return;
    kiv::DebugPrintf("Reloading Unit.\n");
    s_remoteTestGame->ReloadCurrentUnit();
    SendRemoteReply(11, "ReloadCurrentUnit: Unit Reloaded\n");
}

void OnRemotePitchCamera(EventListener*, const kiv::GlobalEnum&, Msg* msg)
{
    if (!HavePrimaryPlayer())
        return;
    const char* text = GetRemoteCommandText(msg);
    kiv::DebugPrintf("Pitching camera to: %s degrees \n", text ? text : "(null)");
    s_remoteTestGame->SetCameraPitch(RemoteCommandRadians(msg));
}

void OnRemoteAssert(EventListener*, const kiv::GlobalEnum&, Msg*)
{
    if (!HavePrimaryPlayer())
        return;
    kiv::DebugPrintf("Test Asserting.\n");
    KIV_ASSERT_MSG(false, "Test assert triggered by brassmoth.");
}

struct RemoteCommandRow
{
    const char* m_event;
    EventListener::Callback m_callback;
};

const RemoteCommandRow kRemoteCommands[kRemoteCommandCount] = {
    {"brassmoth_ping", &OnRemotePing},
    {"brassmoth_script", &OnRemoteScript},
    {"brassmoth_basicmemorycapture", &OnRemoteMemoryCapture},
    {"brassmoth_singlefpscapture", &OnRemoteFpsCapture},
    {"brassmoth_rotatecameraaboutplayer", &OnRemoteRotateCamera},
    {"brassmoth_teleportplayertomarker", &OnRemoteTeleport},
    {"brassmoth_skewplayertomarker", &OnRemoteSkew},
    {"brassmoth_killplayer", &OnRemoteKill},
    {"brassmoth_resetintros", &OnRemoteResetIntros},
    {"brassmoth_reloadcurrentunit", &OnRemoteReloadUnit},
    {"brassmoth_pitchcameraaboutplayer", &OnRemotePitchCamera},
    {"brassmoth_assert", &OnRemoteAssert},
};
} // namespace

void SetRemoteTestGame(IRemoteTestGame* game)
{
    s_remoteTestGame = game;
}

IRemoteTestGame* GetRemoteTestGame()
{
    return s_remoteTestGame;
}

const char* GetRemoteCommandText(const Msg* msg)
{
    if (!msg)
        return nullptr;
    const char* data = static_cast<const char*>(msg->GetData());
    const kiv::uint32 size = msg->GetDataSize();
    if (!data || size == 0 || !std::memchr(data, 0, size))
        return nullptr;
    return data;
}

void RegisterRemoteTestCommands()
{
    for (kiv::uint32 i = 0; i < kRemoteCommandCount; ++i)
    {
        if (s_remoteCommandListeners[i])
            continue;
        s_remoteCommandListeners[i] = KIV_NEW(EventListener, kiv::kMemTagMisc, kRemoteCommands[i].m_event,
                                              kiv::uint32(0), kRemoteCommands[i].m_callback, ~kiv::uint64(0),
                                              kiv::uint8(EventListener::REGISTERED | EventListener::IMMEDIATE));
    }
}

void UnregisterRemoteTestCommands()
{
    for (EventListener*& l : s_remoteCommandListeners)
    {
        KIV_DELETE(l);
        l = nullptr;
    }
}
