// Message channels and their manager.
#include "kivWorld/MessageChannel.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
namespace
{
struct ChannelManager
{
    Array<MessageChannel*> channels;
};
ChannelManager* sm_inst = nullptr;

uint32 ChannelTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/MessageChannel");
    return s_tag;
}

ChannelManager* Manager()
{
    KIV_ASSERT_MSG(sm_inst, "sm_inst");
    return sm_inst;
}

bool Receives(int32 type, bool isSender)
{
    if (type == IMessageChannelReferrer::kBroadcastAndReceiveOwn)
        return true;
    return !isSender &&
           (type == IMessageChannelReferrer::kReceiveOnly || type == IMessageChannelReferrer::kBroadcastAndReceive);
}
} // namespace

MessageChannel::MessageChannel(const char* name)
{
    const size_t n = std::strlen(name ? name : "") + 1;
    m_name = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(n), ChannelTag()));
    if (m_name)
        std::memcpy(m_name, name ? name : "", n);
}

MessageChannel::~MessageChannel()
{
    KIV_ASSERT_MSG(m_referrers.empty(), "m_referrers.empty()");
    if (m_name)
        Alloc::GetDefaultAllocator()->Free(m_name);
}

bool MessageChannel::Broadcast(uint32 message, uint32 argument, IMessageChannelReferrer* sender)
{
    const int32 senderType = sender ? sender->GetRefType() : -1;
    if (senderType != IMessageChannelReferrer::kBroadcastOnly &&
        senderType != IMessageChannelReferrer::kBroadcastAndReceive &&
        senderType != IMessageChannelReferrer::kBroadcastAndReceiveOwn)
        return false;
    // Delivery walks a copy: a receiver may attach or detach referrers.
    Array<IMessageChannelReferrer*> order = m_referrers;
    for (uint32 i = 0; i < order.size(); ++i)
    {
        IMessageChannelReferrer* r = order[i];
        // Skip one that detached during this broadcast (the channel may even be gone).
        if (!sm_inst || !Find(m_name) || Find(m_name) != this)
            return true;
        bool attached = false;
        for (IMessageChannelReferrer* a : m_referrers)
            attached = attached || a == r;
        if (attached && Receives(r->GetRefType(), r == sender))
            r->OnMessage(message, argument);
    }
    return true;
}

void MessageChannel::Create()
{
    KIV_ASSERT_MSG(sm_inst == nullptr, "sm_inst == 0");
    if (!sm_inst)
        sm_inst = KIV_NEW(ChannelManager, ChannelTag());
}

void MessageChannel::Destroy()
{
    KIV_ASSERT_MSG(sm_inst != nullptr, "sm_inst != 0");
    if (!sm_inst)
        return;
    // Shutting down: the channels go with their referrers' attachments.
    for (MessageChannel* c : sm_inst->channels)
    {
        c->m_referrers.clear();
        KIV_DELETE(c);
    }
    KIV_DELETE(sm_inst);
    sm_inst = nullptr;
}

bool MessageChannel::Exists()
{
    return sm_inst != nullptr;
}

MessageChannel* MessageChannel::Find(const char* name)
{
    ChannelManager* m = Manager();
    if (!m || !name)
        return nullptr;
    for (MessageChannel* c : m->channels)
        if (c->m_name && std::strcmp(c->m_name, name) == 0)
            return c;
    return nullptr;
}

MessageChannel* MessageChannel::AddReferrer(const char* name, IMessageChannelReferrer* referrer)
{
    ChannelManager* m = Manager();
    if (!m)
        return nullptr;
    MessageChannel* c = Find(name);
    if (!c)
    {
        c = KIV_NEW(MessageChannel, ChannelTag(), name);
        if (!c)
            return nullptr;
        m->channels.push_back(c);
    }
    c->m_referrers.push_back(referrer);
    return c;
}

void MessageChannel::RemoveReferrer(MessageChannel* channel, IMessageChannelReferrer* referrer)
{
    ChannelManager* m = Manager();
    if (!m || !channel)
        return;
    Array<IMessageChannelReferrer*>& list = channel->m_referrers;
    for (uint32 i = 0; i < list.size(); ++i)
        if (list[i] == referrer)
        {
            list.erase(list.begin() + i);
            break;
        }
    if (!list.empty())
        return;
    for (uint32 i = 0; i < m->channels.size(); ++i)
        if (m->channels[i] == channel)
        {
            m->channels.erase(m->channels.begin() + i);
            KIV_DELETE(channel);
            return;
        }
    KIV_ASSERT_MSG(false, "it != end");
}

uint32 MessageChannel::GetNumChannels()
{
    return sm_inst ? sm_inst->channels.size() : 0;
}
} // namespace kiv
