#include "network/NetManager.h"

#include "network/NetSessionManager.h"

namespace
{
NetManager s_netManagerStorage;
NetManager* s_netManager = nullptr;
} // namespace

NetManager* NetManager::Get()
{
    return s_netManager;
}

void NetManager::Create()
{
    s_netManager = &s_netManagerStorage;
}

void NetManager::Release()
{
    s_netManager = nullptr;
}

NetSessionManager* NetManager::GetSessionManager()
{
    return NetSessionManager::Get();
}
