#pragma once
// The game's per-frame core services under the game loop, created, advanced
// and released together: the scheduler, the event system, the remote command
// channel (development build), the container node pools and the game
// renderer's frame update.

class IGameRenderFrame;

class CoreSystems
{
public:
    // At game start-up: the event system, the container pools, the scheduler
    // with categories 0 and 1 started.
    static void Init();
    // Once per game-loop frame (seconds): scheduler, remote channel receive and
    // dispatch, event system, container pools, game renderer.
    static void Update(float dt, float realDt);
    // At shut-down: scheduler, remote channel, event system, game renderer
    // (unregistered), container pools.
    static void Release();

    // The game renderer's frame step; null for none. Not owned.
    static void SetGameRender(IGameRenderFrame* renderer);
};
