#include "kivScene/SceneTerrainCallback.h"

namespace kiv
{
namespace
{
ISceneTerrainCallback* s_terrainCallback = nullptr;
} // namespace

void SetSceneTerrainCallback(ISceneTerrainCallback* callback)
{
    s_terrainCallback = callback;
}

ISceneTerrainCallback* GetSceneTerrainCallback()
{
    return s_terrainCallback;
}
} // namespace kiv
