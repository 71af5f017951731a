#pragma once
// GameRender: the game's side of rendering, as far as the game loop drives it
// so far. The renderer behind it is the null device: a frame is counted and
// nothing is drawn. Main thread only.

#include "kivSys/Types.h"

class GameRender
{
public:
    enum
    {
        kScreen_Total = 9,
    };
    // Created on first use; Release forgets it.
    static GameRender* GetInstance();
    static void Release();

    // Ends the frame's screen rendering: the game's debug-draw pass runs (the
    // development build). The game's display of its elements
    // (Gameloop::DisplayGameElements) runs inside for the camera owner of each
    // screen; without cameras there is none.
    void FinishFrame();
    // One frame of the scene layers outside the game loop ("Main", then
    // "Debug Font/UI"), presented.
    void RenderSceneLayerFrame();
    // The fade colour of the scene layers.
    void SetFadeColour(kiv::uint8 r, kiv::uint8 g, kiv::uint8 b);
    void ResetLevel() {}
    void OnLevelEnded() {}
    void ReleaseResources() {}
    void UpdateCamera(void* owner, float seconds);

    kiv::uint32 GetFinishedFrames() const { return m_finishedFrames; }
    kiv::uint32 GetSceneLayerFrames() const { return m_sceneLayerFrames; }

private:
    GameRender() : m_finishedFrames(0), m_sceneLayerFrames(0), m_fade() {}

    kiv::uint32 m_finishedFrames;
    kiv::uint32 m_sceneLayerFrames;
    kiv::uint8 m_fade[3];
};
