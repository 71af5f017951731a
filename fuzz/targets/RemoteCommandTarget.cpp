// Remote-command messages (development build): the input arrives over a real
// loopback connection on the game's command channel, which frames it into
// messages, turns each into its command's event and runs the test commands
// on a stand-in game; the client then hangs up and the channel drops it.
#include "fuzzsupport/FuzzEnvironment.h"

#if KIV_DEVELOPMENT
#include "core/comm/RemComm/CommLayer.h"
#include "core/comm/RemComm/RemoteTestCommands.h"
#include "core/comm/RemComm/RemoteTestGame.h"
#include "core/event/EventSystem.h"
#include "core/object/container/ContainerObjMgr.h"

#include "contentwriter/GlobalEnumTableWriter.h"
#include "kivScript/GlobalEnumDatabase.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

#include <sys/socket.h>
#include <vector>

namespace
{
using namespace kiv;

class RemoteFuzzGame : public IRemoteTestGame
{
public:
    bool HasPrimaryPlayer() override { return true; }
    uint32 GetDefaultHeapSize() override { return 5000; }
    uint32 GetDefaultHeapMargin() override { return 300; }
    int32 GetPreContentMemory() override { return 1234; }
    uint32 GetFrameMicroseconds() override { return 33333; }
    bool SetCameraRotation(float) override { return true; }
    bool SetCameraPitch(float) override { return true; }
    bool TeleportToMarkersMatching(const char*) override { return true; }
    void KillPlayer() override {}
    void RunUnitScript() override {}
    void ReloadCurrentUnit() override {}
};

// The design data's "event" enumeration with every command's event.
contentwriter::GlobalEnumTableRecord* s_remoteFuzzEvents = nullptr;

bool RemoteFuzzLookup(uint32 id, const uint8** data, uint32* size)
{
    if (id != 7 || !s_remoteFuzzEvents)
        return false;
    *data = s_remoteFuzzEvents->Data();
    *size = s_remoteFuzzEvents->Size();
    return true;
}

CommLayer* RemoteFuzzSetUp()
{
    static RemoteFuzzGame s_game;
    s_remoteFuzzEvents = new contentwriter::GlobalEnumTableRecord(
        "event", {"brassmoth_ping", "brassmoth_script", "brassmoth_basicmemorycapture", "brassmoth_singlefpscapture",
                  "brassmoth_rotatecameraaboutplayer", "brassmoth_teleportplayertomarker",
                  "brassmoth_skewplayertomarker", "brassmoth_killplayer", "brassmoth_resetintros",
                  "brassmoth_reloadcurrentunit", "brassmoth_pitchcameraaboutplayer", "brassmoth_assert"});
    GlobalEnumDatabase::Create();
    const std::vector<uint32_t> root = contentwriter::WriteGlobalEnumRoot({7});
    GlobalEnumDatabase::LoadFromRoot(root.data(), uint32_t(root.size() * 4), &RemoteFuzzLookup);
    GlobalEnumDatabase::SetLoaded();
    GlobalEnumDatabase::ValidatePending();
    EventSystem::Init();
    SetRemoteTestGame(&s_game);
    RegisterRemoteTestCommands();
    CommLayer::SetListenPort(0);
    return CommLayer::GetInstance();
}

void RemoteFuzzFrame(CommLayer* comm)
{
    comm->Update();
    comm->DispatchMessages();
    EventSystem::Update();
    ContainerObjMgr::GetInstance()->Update();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static CommLayer* s_comm = RemoteFuzzSetUp();
    if (!s_comm || s_comm->GetBoundPort() == 0)
        fuzz::Finding("the command channel could not listen on loopback");
    int error = 0;
    platform::SocketHandle client = platform::SocketConnect("127.0.0.1", s_comm->GetBoundPort(), &error);
    if (client == platform::kInvalidSocket)
        fuzz::Finding("could not connect to the command channel");
    // The channel's thread accepts the connection.
    for (int i = 0; i < 20000 && !s_comm->IsConnected(); ++i)
        platform::SleepMilliseconds(0);
    if (!s_comm->IsConnected())
        fuzz::Finding("the command channel never accepted the connection");
    if (size)
        platform::SocketSendAll(client, data, uint32(size));
    // Only the sending half closes: replies can still be read, so the channel
    // reads everything sent before it sees the end and drops the client.
    ::shutdown(client, SHUT_WR);
    for (int i = 0; i < 200000 && s_comm->IsConnected(); ++i)
    {
        RemoteFuzzFrame(s_comm);
        char replies[4096];
        while (platform::SocketWaitReadable(client, 0))
        {
            uint32 got = 0;
            if (platform::SocketReceiveSome(client, replies, sizeof(replies), &got, &error) != platform::kSocketIoProgress ||
                got == 0)
                break;
        }
    }
    if (s_comm->IsConnected())
        fuzz::Finding("the command channel kept a client that had hung up");
    RemoteFuzzFrame(s_comm);
    platform::SocketClose(client);
    return 0;
}
#else
// The shipping build has no command channel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)
{
    return 0;
}
#endif
