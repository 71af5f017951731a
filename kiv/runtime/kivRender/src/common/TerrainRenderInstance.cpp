#include "kivRender/common/TerrainRenderInstance.h"

namespace kiv
{
void TerrainRenderInstance::SetMaterialOverride(const void* source, const void* replacement)
{
    for (uint32 i = 0; i < m_numOverrides; ++i)
        if (m_overrides[i].source == source)
        {
            m_overrides[i].replacement = replacement;
            return;
        }
    if (m_numOverrides < kMaxMaterialOverrides)
        m_overrides[m_numOverrides++] = {source, replacement};
}

WaterSurface::WaterSurface(const float* settings)
{
    for (uint32 i = 0; i < 4; ++i)
        m_settings[i] = settings ? settings[i] : 0.0f;
}

void WaterSurface::Update(const float*, uint32, const float*, uint32, const float*, float lodFactor)
{
    ++m_updates;
    m_lastLod = lodFactor;
}
} // namespace kiv
