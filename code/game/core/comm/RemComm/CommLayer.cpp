#include "core/comm/RemComm/CommLayer.h"

#include "core/comm/RemComm/win32/Win32RemComm.h"
#include "core/event/EventSystem.h"

#include "kivScript/GlobalEnumDatabase.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/Option.h"

#include <cstring>
#include <ctime>

CommLayer* CommLayer::s_instance = nullptr;

namespace
{
kiv::uint16 s_commListenPort = CommLayer::kDefaultPort;
bool s_commWaitForTester = false;

kiv::Option<const char*>& CommListenAddressOption()
{
    static kiv::Option<const char*> s_option("RemComm/Listen address", "127.0.0.1");
    return s_option;
}

struct CommOptionRegistration
{
    CommOptionRegistration() { CommListenAddressOption().SetFlags(2); }
} s_commOptionRegistration;

const char* const kCommEventNames[CommLayer::kNumMessageTypes] = {
    "invalid",
    "brassmoth_ping",
    "critical",
    "brassmoth_script",
    "brassmoth_basicmemorycapture",
    "brassmoth_singlefpscapture",
    "brassmoth_rotatecameraaboutplayer",
    "brassmoth_teleportplayertomarker",
    "brassmoth_skewplayertomarker",
    "brassmoth_killplayer",
    "brassmoth_resetintros",
    "brassmoth_reloadcurrentunit",
    "brassmoth_pitchcameraaboutplayer",
    "brassmoth_assert",
};
} // namespace

const char* CommLayer::GetEventName(kiv::uint32 type)
{
    return type < kNumMessageTypes ? kCommEventNames[type] : nullptr;
}

kiv::uint32 CommLayer::GetPieceSize()
{
    return kiv::Win32RemComm::s_uploadBufferSize - kiv::uint32(sizeof(AppMsgHeader));
}

void CommLayer::SetListenPort(kiv::uint16 port)
{
    s_commListenPort = port;
}

void CommLayer::SetWaitForTester(bool on)
{
    s_commWaitForTester = on;
}

CommLayer::CommLayer() : m_channel(nullptr), m_wasConnected(0), m_held(nullptr), m_heldBytes(0)
{
    m_channel = KIV_NEW(kiv::Win32RemComm, kiv::kMemTagMisc, s_commListenPort, CommListenAddressOption().Get());
    if (!m_channel)
        return;
    m_channel->AddCallback(&CommLayer::MessageCallback);
    m_channel->Start();
}

CommLayer::~CommLayer()
{
    KIV_DELETE(m_channel);
    if (m_held)
        kiv::Alloc::GetDefaultAllocator()->Free(m_held);
}

CommLayer* CommLayer::GetInstance()
{
    if (!s_instance)
        s_instance = KIV_NEW(CommLayer, kiv::kMemTagMisc);
    return s_instance;
}

void CommLayer::Release()
{
    CommLayer* layer = s_instance;
    if (!layer)
        return;
    if (layer->IsConnected())
    {
        layer->m_channel->Flush();
        timespec ts = {0, 100 * 1000000L};
        nanosleep(&ts, nullptr);
    }
    s_instance = nullptr;
    KIV_DELETE(layer);
}

bool CommLayer::IsConnected() const
{
    return m_channel && m_channel->IsConnected();
}

kiv::uint16 CommLayer::GetBoundPort() const
{
    return m_channel ? static_cast<kiv::Win32RemComm*>(m_channel)->GetBoundPort() : 0;
}

int CommLayer::MessageCallback(const AppMsgHeader& header, const void* payload)
{
    KIV_UNUSED(payload);
    if (header.m_origin == kOriginTool && header.m_type < kNumMessageTypes)
    {
        if (header.m_type == 0)
        {
            kiv::DebugPrintf("Automated Tester is connecting!!!\n");
            return RemComm::kConsumed;
        }
        return RemComm::kKeepForDispatch;
    }
    return RemComm::kConsumed;
}

void CommLayer::Update()
{
    if (!m_channel)
        return;
    if (m_channel->IsConnected())
        m_wasConnected = 1;
    m_channel->Update();
    if (m_channel->IsConnected())
    {
        m_wasConnected = 1;
        if (m_heldBytes)
            SendHeldReplies();
    }
}

void CommLayer::DispatchMessages()
{
    if (!m_channel)
        return;
    const void* payload = nullptr;
    for (const AppMsgHeader* h = m_channel->FirstMessage(&payload); h; h = m_channel->NextMessage(h, &payload))
    {
        const char* name = GetEventName(h->m_type);
        if (!name)
            continue;
        const kiv::GlobalEnum id = EventSystem::MakeEventID(name);
        // The command set is owned by the design data: a type whose event is
        // not there is logged and dropped rather than reported as a content
        // error, since the bytes came from the network.
        const kiv::GlobalEnumDatabase* db = kiv::GlobalEnumDatabase::Get();
        if (db && db->IsLoaded() && !kiv::GlobalEnum::Exists(id.GetHash(), "event"))
        {
            RemCommLog("Command %s has no event in the design data; dropped\n", name);
            continue;
        }
        EventSystem::SendInstanceEvent(id, nullptr, payload, kiv::int32(payload ? h->m_length : 0u), 0);
    }
}

void CommLayer::HoldReply(const AppMsgHeader& header, const void* data)
{
    const kiv::uint32 capacity = kiv::Win32RemComm::s_uploadBufferSize;
    const kiv::uint32 size = kiv::uint32(sizeof(header)) + header.m_length;
    if (!m_held)
        m_held = static_cast<kiv::uint8*>(KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), capacity, kiv::kMemTagMisc));
    if (!m_held || size > capacity - m_heldBytes)
    {
        RemCommLog("Reply of type %u dropped: the tester is away and the kept replies are full\n", header.m_type);
        return;
    }
    std::memcpy(m_held + m_heldBytes, &header, sizeof(header));
    if (header.m_length)
        std::memcpy(m_held + m_heldBytes + sizeof(header), data, header.m_length);
    m_heldBytes += size;
}

void CommLayer::SendHeldReplies()
{
    kiv::uint32 at = 0;
    while (at + sizeof(AppMsgHeader) <= m_heldBytes)
    {
        AppMsgHeader h;
        std::memcpy(&h, m_held + at, sizeof(h));
        if (!m_channel->QueueMessage(h, h.m_length ? m_held + at + sizeof(h) : nullptr))
            break;
        at += kiv::uint32(sizeof(h)) + h.m_length;
    }
    m_channel->Flush();
    if (at >= m_heldBytes)
        m_heldBytes = 0;
    else if (at > 0)
    {
        std::memmove(m_held, m_held + at, m_heldBytes - at);
        m_heldBytes -= at;
    }
}

void CommLayer::Send(kiv::uint32 origin, kiv::uint32 type, kiv::uint32 size, const void* data)
{
    if (!m_channel)
        return;
    const bool connected = m_channel->IsConnected();
    if (!connected && !(s_commWaitForTester && m_wasConnected))
        return; // no tester: the reply is dropped
    m_wasConnected = 1;
    if (size > 0 && !data)
        return;
    const kiv::uint32 piece = GetPieceSize();
    const kiv::uint8* bytes = static_cast<const kiv::uint8*>(data);
    kiv::uint32 sent = 0;
    do
    {
        const kiv::uint32 length = (size - sent) < piece ? (size - sent) : piece;
        AppMsgHeader header = {origin, type, length};
        const void* pieceData = length ? bytes + sent : nullptr;
        if (!connected)
            HoldReply(header, pieceData);
        else if (m_channel->QueueMessage(header, pieceData))
            m_channel->Flush();
        sent += length;
    } while (sent < size);
}

void CommLayer_Send(kiv::uint32 origin, kiv::uint32 type, kiv::uint32 size, const void* data)
{
    if (CommLayer* layer = CommLayer::Get())
        layer->Send(origin, type, size, data);
}
