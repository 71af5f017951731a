#pragma once
// kiv::ISceneTerrainCallback: what the scene asks the world about a terrain
// instance before it is drawn: whether and how it is drawn, its water surface
// and its materials. The world hands its callback to the scene when it makes
// the scene; the renderer's terrain preparation asks it.

#include "kivSys/Types.h"

namespace kiv
{
class TerrainRenderInstance;
struct TerrainRenderParams;

class ISceneTerrainCallback
{
public:
    virtual ~ISceneTerrainCallback() {}
    // Whether the instance is drawn; fills the render parameters.
    virtual bool PrepareTerrainInstance(TerrainRenderInstance* instance, TerrainRenderParams* params) = 0;
    virtual bool PrepareWater(TerrainRenderInstance* instance) = 0;
    virtual void SetupMaterials(TerrainRenderInstance* instance) = 0;
    virtual bool Query() { return true; }
};

// The scene's terrain callback (null: every instance is drawn as it is).
void SetSceneTerrainCallback(ISceneTerrainCallback* callback);
ISceneTerrainCallback* GetSceneTerrainCallback();
} // namespace kiv
