// The scene's development displays of a view.

#include "kivScene/Scene.h"

namespace kiv
{
void Scene::DrawDebugOverview()
{
}
} // namespace kiv
