#include "render/GameRender.h"

#include "GameTracker.h"
#include "GameloopDisplay.h"

#include "kivRender/common/RenderFrame.h"

namespace
{
GameRender* s_gameRender = nullptr;
} // namespace

GameRender* GameRender::GetInstance()
{
    static GameRender s_storage;
    if (!s_gameRender)
    {
        s_storage = GameRender();
        s_gameRender = &s_storage;
    }
    return s_gameRender;
}

void GameRender::Release()
{
    s_gameRender = nullptr;
}

void GameRender::FinishFrame()
{
    ++m_finishedFrames;
    // The device's frame: started, the game's drawing, ended and presented.
    kiv::RenderFrame::Begin();
#if KIV_DEVELOPMENT
    GAMELOOP_DebugDrawPass(&gameTrackerX);
#endif
    kiv::RenderFrame::End(0);
}

void GameRender::RenderSceneLayerFrame()
{
    ++m_sceneLayerFrames;
}

void GameRender::SetFadeColour(kiv::uint8 r, kiv::uint8 g, kiv::uint8 b)
{
    m_fade[0] = r;
    m_fade[1] = g;
    m_fade[2] = b;
}

void GameRender::UpdateCamera(void* owner, float seconds)
{
    KIV_UNUSED(owner);
    KIV_UNUSED(seconds);
}
