#include "GameFrameServices.h"

#include "kivWorld/trigger/TriggerManager.h"

GameFrameServices& GameFrameServices::Get()
{
    static GameFrameServices s_services;
    return s_services;
}

void GameFrameServices::ProcessTriggers()
{
    kiv::TriggerManager::Process();
}
