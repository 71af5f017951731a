// Registration of the light manager, which lives above this module.

#include "kivResource/LightManager.h"

namespace kiv
{
namespace
{
LightManager* s_pLightManager;
} // namespace

LightManager* LightManager::Get()
{
    return s_pLightManager;
}

void LightManager::Set(LightManager* manager)
{
    s_pLightManager = manager;
}
} // namespace kiv
