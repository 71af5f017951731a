#pragma once
// CommLayer: the singleton that owns the remote command channel, turns each
// received command into the game event named after it (RemoteTestCommands.h
// handles them) and sends the game's replies. Development build only.
//
// Created on first use: listens on the option "RemComm/Listen address"
// (loopback unless changed) and port 1776.

#include "core/comm/RemComm/RemComm.h"

class CommLayer
{
public:
    enum
    {
        kDefaultPort = 1776,
        kOriginTool = 1,
        kOriginGame = 2,
        kNumMessageTypes = 14,
    };

    // The singleton, created with its channel on first call; null when it
    // could not be allocated.
    static CommLayer* GetInstance();
    static CommLayer* Get() { return s_instance; }
    // When connected, flushes and waits 100 ms; then deletes the channel and
    // the singleton.
    static void Release();
    // The port the next GetInstance listens on (0: any free port). Tests use it.
    static void SetListenPort(kiv::uint16 port);
    // The shell's wait-for-tester flag: replies made while the tester is
    // away are kept (up to one upload buffer) and sent once it reconnects,
    // instead of being dropped. The main thread never waits for the tester.
    static void SetWaitForTester(bool on);

    // The channel's per-frame receive (and the send of kept replies).
    void Update();
    // Sends every stored command as its event (no instance, payload copied).
    void DispatchMessages();
    // Sends `size` bytes as one or more messages {origin, type, piece length},
    // each piece at most one upload buffer minus its header. Size 0 sends one
    // empty message; an exact multiple of the piece size sends no empty extra.
    void Send(kiv::uint32 origin, kiv::uint32 type, kiv::uint32 size, const void* data);

    RemComm* GetChannel() const { return m_channel; }
    bool IsConnected() const;
    // The port the channel listens on (0 when it could not be created).
    kiv::uint16 GetBoundPort() const;
    // The event name of message type `type`, or null past the table.
    static const char* GetEventName(kiv::uint32 type);
    // Bytes of payload in one piece of a reply.
    static kiv::uint32 GetPieceSize();

    CommLayer();
    ~CommLayer();
    CommLayer(const CommLayer&) = delete;
    CommLayer& operator=(const CommLayer&) = delete;

private:
    static int MessageCallback(const AppMsgHeader& header, const void* payload);
    void HoldReply(const AppMsgHeader& header, const void* data);
    void SendHeldReplies();

    RemComm* m_channel;
    kiv::uint8 m_wasConnected;
    // Replies kept while the tester is away (wait-for-tester flag).
    kiv::uint8* m_held;
    kiv::uint32 m_heldBytes;

    static CommLayer* s_instance;
};

// Forwards to the singleton.
void CommLayer_Send(kiv::uint32 origin, kiv::uint32 type, kiv::uint32 size, const void* data);
