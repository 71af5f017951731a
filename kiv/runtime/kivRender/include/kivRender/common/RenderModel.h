#pragma once
// kiv::RenderModel: what the renderer knows of a model that drawables ask of
// it: its local bounding box (none for some models), the distance range at
// which it is drawn (near 0 and far the largest float when unlimited) and its
// bone count. Model data of the renderer; the drawables keep it through their
// render model instance.

#include "kivMath/Vector3.h"

#include <cfloat>

namespace kiv
{
struct RenderModel
{
    Vector3 m_boxMin;
    Vector3 m_boxMax;
    bool m_hasBox = false;
    float m_nearDistance = 0.0f;
    float m_farDistance = FLT_MAX;
    uint32 m_numBones = 0;
    // Meshes of the model with render data (a model without any has no render mesh).
    uint32 m_numMeshes = 1;

    bool GetLocalBoundingBox(Vector3* minimum, Vector3* maximum) const
    {
        if (!m_hasBox)
            return false;
        *minimum = m_boxMin;
        *maximum = m_boxMax;
        return true;
    }
};
} // namespace kiv
