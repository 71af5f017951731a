#pragma once
// Message channels: script objects that know nothing of each other exchange
// messages by name. A channel is created when the first referrer names it,
// lives while one is attached, and delivers each broadcast to the attached
// referrers according to their reference type. A referrer that detaches
// while a broadcast is delivered gets nothing more from it. Main thread only.

#include "kivSys/Array.h"
#include "kivSys/Types.h"

namespace kiv
{
class IMessageChannelReferrer
{
public:
    enum RefType : int32
    {
        kBroadcastOnly = 0,
        kReceiveOnly = 1,
        kBroadcastAndReceive = 2,
        kBroadcastAndReceiveOwn = 3,
    };
    virtual ~IMessageChannelReferrer() {}
    virtual void OnMessage(uint32 message, uint32 argument) = 0;
    virtual int32 GetRefType() = 0;
};

class MessageChannel
{
public:
    explicit MessageChannel(const char* name);
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // False when the sender's type may not broadcast.
    bool Broadcast(uint32 message, uint32 argument, IMessageChannelReferrer* sender);
    const char* GetName() const { return m_name; }
    uint32 GetNumReferrers() const { return m_referrers.size(); }

    // The channel manager (one, created at the game's initialisation).
    static void Create();
    static void Destroy();
    static bool Exists();
    static MessageChannel* AddReferrer(const char* name, IMessageChannelReferrer* referrer);
    static void RemoveReferrer(MessageChannel* channel, IMessageChannelReferrer* referrer);
    static MessageChannel* Find(const char* name);
    static uint32 GetNumChannels();

private:
    char* m_name;
    Array<IMessageChannelReferrer*> m_referrers;
};
} // namespace kiv
