// Registration of the light manager and the game notifier, which live above
// this module.

#include "kivResource/GameNotifier.h"
#include "kivResource/LightManager.h"

namespace kiv
{
namespace
{
LightManager* s_pLightManager;
IGameNotifier s_defaultNotifier;
IGameNotifier* s_pNotifier;
} // namespace

LightManager* LightManager::Get()
{
    return s_pLightManager;
}

void LightManager::Set(LightManager* manager)
{
    s_pLightManager = manager;
}

IGameNotifier* IGameNotifier::GetInstance()
{
    return s_pNotifier ? s_pNotifier : &s_defaultNotifier;
}

void IGameNotifier::SetInstance(IGameNotifier* notifier)
{
    s_pNotifier = notifier;
}
} // namespace kiv
