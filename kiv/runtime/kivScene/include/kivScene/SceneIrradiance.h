#pragma once
// The scene's irradiance sources. A cell answers with its render-side
// irradiance volume when it has one and the point lies in it; otherwise with
// its group's irradiance data (a base scale and nine coefficient triples),
// blended with the irradiance of neighbouring spaces along paths: a path is a
// convex polygon (the outline of an opening, as seen from the cell) whose
// target data is faded in over 1000 units of distance from the polygon.
// The world hands these over from its unit data; the scene keeps pointers
// (the data must outlive its group or cell).

#include "kivMath/Vector3.h"

namespace kiv
{
class SceneCell;

struct SceneIrradianceData
{
    float m_scale;
    float m_coefficients[9][3];
};

struct SceneIrradiancePath
{
    const Vector3* m_points;    // a closed convex polygon Q0 .. Qn-1
    uint32 m_numPoints;
    Vector3 m_plane;            // its plane: normal, offset in w
    const SceneIrradianceData* m_target;
};

// Asked for a cell when no cell of the scene contains a sampled point.
class ISceneIrradianceFallback
{
public:
    virtual ~ISceneIrradianceFallback() {}
    virtual SceneCell* GetIrradianceCell(const Vector3& point) = 0;
};

// A sample: nine coefficient vectors (second order, four floats each), colour,
// flags and weight.
struct SceneIrradianceSample
{
    Vector3 m_coefficients[9];
    Vector3 m_colour;
    uint32 m_flags;
    float m_weight;
};

// How far a path's target reaches into the cell.
const float kIrradiancePathFade = 1000.0f;
} // namespace kiv
