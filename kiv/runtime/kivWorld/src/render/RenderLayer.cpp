#include "scene/SceneLayerInternal.h"

namespace kiv
{
void scenelayer::FlushRenderLayer()
{
}
} // namespace kiv
