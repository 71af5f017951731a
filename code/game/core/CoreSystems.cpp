#include "core/CoreSystems.h"

#include "core/GameRenderFrame.h"
#include "core/Scheduler.h"
#include "core/event/EventSystem.h"
#include "core/object/container/ContainerObjMgr.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/CommLayer.h"
#endif

namespace
{
IGameRenderFrame* s_coreGameRender = nullptr;
} // namespace

void CoreSystems::SetGameRender(IGameRenderFrame* renderer)
{
    s_coreGameRender = renderer;
}

void CoreSystems::Init()
{
    EventSystem::Init();
    ContainerObjMgr::GetInstance();
    Scheduler* scheduler = Scheduler::GetInstance();
    scheduler->Start(1);
    scheduler->Start(0);
}

void CoreSystems::Update(float dt, float realDt)
{
    Scheduler::GetInstance()->Update(dt);
#if KIV_DEVELOPMENT
    CommLayer* comm = CommLayer::GetInstance();
    if (comm)
    {
        comm->Update();
        comm->DispatchMessages();
    }
#endif
    EventSystem::Update();
    ContainerObjMgr::GetInstance()->Update();
    if (s_coreGameRender)
        s_coreGameRender->FrameUpdate(dt, realDt);
}

void CoreSystems::Release()
{
    Scheduler::Destroy();
#if KIV_DEVELOPMENT
    CommLayer::Release();
#endif
    EventSystem::Release();
    s_coreGameRender = nullptr;
    ContainerObjMgr::Destroy();
}
