#pragma once
// What the core systems need of the game renderer: its per-frame update. The
// game renderer registers itself here when it exists; until then the core
// systems' update has no renderer step.

class IGameRenderFrame
{
public:
    virtual ~IGameRenderFrame() {}
    // Once per game-loop frame, last of the core systems: the frame's time and
    // the real elapsed time, in seconds.
    virtual void FrameUpdate(float dt, float realDt) = 0;
};
