#include "UserManagement/UserManager.h"

namespace
{
UserManager s_userManagerStorage;
UserManager* s_userManager = nullptr;
} // namespace

void UserManager::Create()
{
    s_userManagerStorage.SetPrimaryUserIndex(0);
    s_userManager = &s_userManagerStorage;
}

void UserManager::Release()
{
    s_userManager = nullptr;
}

UserManager* UserManager::Get()
{
    return s_userManager;
}
