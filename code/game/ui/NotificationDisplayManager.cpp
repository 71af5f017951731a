#include "ui/NotificationDisplayManager.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace
{
NotificationDisplayManager* s_notifications = nullptr;
} // namespace

void NotificationDisplayManager::Create()
{
    KIV_ASSERT_MSG(s_notifications == nullptr, "s_instance == 0");
    if (!s_notifications)
        s_notifications = KIV_NEW(NotificationDisplayManager, kiv::kMemTagMisc);
}

void NotificationDisplayManager::Destroy()
{
    KIV_DELETE(s_notifications);
    s_notifications = nullptr;
}

NotificationDisplayManager* NotificationDisplayManager::Get()
{
    return s_notifications;
}
