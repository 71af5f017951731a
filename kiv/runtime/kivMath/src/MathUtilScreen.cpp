// Projection of world points to the debug screen. The view matrix is pushed
// here by the camera code; the projection is pulled from the renderer's current
// view when one is registered, so debug text follows the live camera.

#include "kivMath/MathUtil.h"

namespace kiv
{
namespace MathUtil
{
namespace
{
Matrix s_viewMatrix;
Matrix s_projectionMatrix;
IProjectionSource* s_projectionSource = nullptr;
float s_effectsMultiplier = 1.0f;

void RefreshProjection()
{
    if (s_projectionSource)
    {
        Matrix current;
        if (s_projectionSource->GetCurrentProjection(current))
            s_projectionMatrix = current;
    }
}
} // namespace

void SetProjectionSource(IProjectionSource* source)
{
    s_projectionSource = source;
}

void SetViewMatrix(const Matrix& m)
{
    s_viewMatrix = m;
}

const Matrix& GetViewMatrix()
{
    return s_viewMatrix;
}

void SetProjectionMatrix(const Matrix& m)
{
    s_projectionMatrix = m;
}

const Matrix& GetProjectionMatrix()
{
    RefreshProjection();
    return s_projectionMatrix;
}

Vector3 TransformByView(float x, float y, float z)
{
    return s_viewMatrix.Transform4(Vector3(x, y, z, 1.0f));
}

Vector3 TransformByView(const Vector3& p)
{
    return TransformByView(p.x, p.y, p.z);
}

void ProjectToScreen(const Vector3& point, Vector3& out, bool normalised)
{
    const Vector3 h = TransformByView(point);
    RefreshProjection();
    out.z = h.z;
    const Vector3 c = s_projectionMatrix.Transform4(h);
    if (c.w == 0.0f)
        return;
    out.x = 0.5f + 0.5f * c.x / c.w;
    out.y = 0.5f + 0.5f * c.y / c.w;
    if (!normalised)
    {
        out.x *= kDebugScreenWidth;
        out.y *= kDebugScreenHeight;
    }
}

void SetEffectsMultiplier(float m)
{
    s_effectsMultiplier = m;
}

float GetEffectsMultiplier()
{
    return s_effectsMultiplier;
}
} // namespace MathUtil
} // namespace kiv
