#include "network/NetSessionManager.h"

NetSessionManager* NetSessionManager::Get()
{
    static NetSessionManager s_manager;
    return &s_manager;
}

bool NetSessionManager::CreateSession(kiv::int32 kind, kiv::int32 gameMode, kiv::uint32 map)
{
    KIV_UNUSED(kind);
    KIV_UNUSED(gameMode);
    KIV_UNUSED(map);
    return false;
}

bool NetSessionManager::SearchForSessions(const char* hostName, const char* hostAddress, kiv::int32 gameMode,
                                          kiv::int32 kind)
{
    KIV_UNUSED(hostName);
    KIV_UNUSED(hostAddress);
    KIV_UNUSED(gameMode);
    KIV_UNUSED(kind);
    return false;
}

void NetSessionManager::LeaveSession()
{
    // A copy: a listener may remove itself while it is told.
    Entry entries[4];
    for (int i = 0; i < 4; ++i)
        entries[i] = m_listeners[i];
    for (const Entry& entry : entries)
    {
        if (entry.listener && (entry.events & kEventSessionLeft))
            entry.listener(entry.owner, kEventSessionLeft, nullptr);
    }
}

bool NetSessionManager::AddListener(void* owner, Listener listener, kiv::uint32 events, const char* name)
{
    KIV_UNUSED(name);
    for (Entry& entry : m_listeners)
    {
        if (!entry.listener)
        {
            entry = Entry{owner, listener, events};
            return true;
        }
    }
    return false;
}

void NetSessionManager::RemoveListener(void* owner)
{
    for (Entry& entry : m_listeners)
    {
        if (entry.owner == owner)
            entry = Entry{nullptr, nullptr, 0};
    }
}
