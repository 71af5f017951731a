// Response curves and stick filters of the action mapper.
#include "kivInput/InputActionMapper.h"

#include "InputOptions.h"
#include "kivInput/InputConfig.h"
#include "kivInput/InputServices.h"
#include "kivInput/InputSystem.h"
#include "kivMath/Matrix.h"
#include "kivResource/VUVDataSection.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameFrame.h"
#include "kivWorld/DebugDrawPersistent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kiv
{
namespace
{
const float kFilterPi = 3.14159265358979f;

struct StickFilterInfo
{
    const char* name;
    uint32 color;
};
const StickFilterInfo kStickFilters[] = {
    {"Unfiltered (YELLOW)", 0xFFFFFF00u}, {"Contextual (BLUE)", 0xFF0000FFu}, {"Horizontal (WHITE)", 0xFFFFFFFFu},
    {"Vertical (CYAN)", 0xFF00FFFFu},     {"Spatial 3D (GRAY)", 0xFF808080u},
};
const char kStickDebugName[] = "InputStickFilter";

// Drawing state of the current frame.
uint32 s_drawnFilterMask = 0;
uint32 s_frameDrawFrame = 0xFFFFFFFFu;
uint32 s_horizonFlipFrame = 0xFFFFFFFFu;

bool IsMatrixFinite(const Matrix& m)
{
    for (int r = 0; r < 4; ++r)
    {
        if (!m.GetRow(r).IsFinite4())
            return false;
    }
    return true;
}

bool IsExactIdentity(const Matrix& m)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (m.Get(r, c) != (r == c ? 1.0f : 0.0f))
                return false;
        }
    }
    return true;
}

Vector3 Direction3(float x, float y, float z)
{
    return Vector3(x, y, z, 0.0f);
}
} // namespace

float SampleByteCurve(const uint8* curve, int count, float x)
{
    if (!curve || count <= 0)
        return 0.0f;
    x = std::max(0.0f, std::min(1.0f, x));
    const float p = float(count - 1) * x;
    const int i0 = int(p);
    const int i1 = std::min(count - 1, i0 + 1);
    const float v = float(curve[i0]) + float(int(curve[i1]) - int(curve[i0])) * (p - float(i0));
    return float(int(v)) / 255.0f;
}

const uint8* InputActionMapper::GetStickResponse(int index)
{
    IInputGameData* data = INPUT_GetGameData();
    const StickResponseTable* table =
        data ? static_cast<const StickResponseTable*>(VUVDataSection::GetData(data->GetStickResponseTableId()))
             : nullptr;
    KIV_ASSERT_MSG(table != nullptr, "ptr != 0");
    if (!table)
        return nullptr;
    KIV_ASSERT_MSG(index >= 0 && uint32(index) < table->count, "index >= 0 && index < stickResponse->count");
    if (index < 0 || uint32(index) >= table->count || !table->curves)
        return nullptr;
    return table->curves + 64u * uint32(index);
}

float InputActionMapper::ApplyResponseCurve(int index, float value)
{
    if (!INPUT_GetGameData())
    {
        KIV_ASSERT_MSG(false, "globalInfo != 0");
        return value;
    }
    if (index < 0)
        return value;
    const uint8* curve = GetStickResponse(index);
    if (!curve)
        return value;
    const float sign = value >= 0.0f ? 1.0f : -1.0f;
    return sign * SampleByteCurve(curve, 64, std::fabs(value));
}

Vector3 InputActionMapper::FilterStickDirection(int filter, float a, int action)
{
    const Matrix m = m_inputSystem->orientation;
    if (!IsMatrixFinite(m) || IsExactIdentity(m))
        return Vector3();

    const InputOptionSet& o = InputOptions();
    Vector3 direction;
    bool mirrored = false;
    Vector3 forward, right, up;
    if (filter == 0)
        direction = Direction3(std::sin(a), -std::cos(a), 0.0f);
    else
    {
        const Vector3 x = Direction3(m.GetRow(0).x, m.GetRow(0).y, m.GetRow(0).z);
        const Vector3 down = Direction3(0.0f, 0.0f, -1.0f);
        Vector3 rowX = x, rowY = Direction3(m.GetRow(1).x, m.GetRow(1).y, m.GetRow(1).z);
        if (filter == 2)
            rowY = Cross3(down, x);
        else if (filter == 3)
            rowY = down;
        direction = std::sin(a + kFilterPi) * rowX + std::cos(a + kFilterPi) * rowY;
        direction.w = 0.0f;
        direction.SafeNormalize3();

        if (filter == 1 && m_inputSystem->GetCameraFrame(&forward, &right, &up))
        {
            Vector3 n = Cross3(forward, right);
            n.w = 0.0f;
            n.SafeNormalize3();
            if (o.m_showContextualText.Get())
                DebugPrintf("[InputActionMapper] mapping [%3.1f %3.1f %3.1f] onto [%3.1f %3.1f %3.1f] x [%3.1f %3.1f "
                            "%3.1f]\n",
                            double(direction.x), double(direction.y), double(direction.z), double(forward.x),
                            double(forward.y), double(forward.z), double(right.x), double(right.y), double(right.z));
            direction = direction - Dot3Scalar(direction, n) * n;
            const Vector3 z = Direction3(m.GetRow(2).x, m.GetRow(2).y, m.GetRow(2).z);
            if (Dot3Scalar(z, up) < 0.0f)
            {
                // Mirror across the plane perpendicular to the part of Z that lies
                // in the camera plane. When Z has no such part (the orientation is
                // simply upside down against the camera) there is no plane to
                // mirror across: the direction stays as it is.
                Vector3 mirror = z - Dot3Scalar(z, n) * n;
                mirror.w = 0.0f;
                if (mirror.CanNormalize3())
                {
                    mirror.SafeNormalize3();
                    const Vector3 before = direction;
                    direction = direction - 2.0f * Dot3Scalar(direction, mirror) * mirror;
                    direction.w = 0.0f;
                    direction.SafeNormalize3();
                    mirrored = true;
                    if (o.m_showContextualText.Get())
                        DebugPrintf("[InputActionMapper] Horizon Flip dot product!  world dir [%3.1f %3.1f %3.1f] to "
                                    "[%3.1f %3.1f %3.1f]\n",
                                    double(before.x), double(before.y), double(before.z), double(direction.x),
                                    double(direction.y), double(direction.z));
                }
            }
            float primary = Dot3Scalar(direction, forward);
            float secondary = Dot3Scalar(direction, right);
            if (o.m_showContextualText.Get())
                DebugPrintf("[InputActionMapper] primary %3.1f, secondary %3.1f\n", double(primary),
                            double(secondary));
            if (primary * primary + secondary * secondary > 1.0f)
            {
                if (std::fabs(primary) >= std::fabs(secondary))
                {
                    primary = std::max(-1.0f, std::min(1.0f, primary));
                    secondary = std::sqrt(std::max(0.0f, 1.0f - primary * primary));
                }
                else
                {
                    secondary = std::max(-1.0f, std::min(1.0f, secondary));
                    primary = std::sqrt(std::max(0.0f, 1.0f - secondary * secondary));
                }
            }
            Vector3 fitted = secondary * right + primary * forward;
            fitted.w = 0.0f;
            if (fitted.CanNormalize3())
            {
                fitted.SafeNormalize3();
                direction = fitted;
            }
            else
            {
                // The stick points along the camera's normal: nothing of it lies
                // in the camera plane. Keep last frame's direction (none: neutral).
                const ActionState* state = GetActionState(action);
                direction = state ? state->previousDirection : Vector3();
            }
        }
    }

    DrawStickFilterDebug(filter, direction, mirrored, forward, right, filter == 0, a);
    if (o.m_lockSticks.Get())
        return Vector3();
    return direction;
}

void InputActionMapper::DrawStickFilterDebug(int filter, const Vector3& direction, bool mirrored,
                                             const Vector3& forward, const Vector3& right, bool rawDirection,
                                             float stickAngle)
{
    (void)forward;
    (void)right;
    (void)rawDirection;
    const InputOptionSet& o = InputOptions();
    if (!o.m_showStickFiltering.Get())
        return;
    DebugDrawPersistent* draw = DebugDrawPersistent::GetInstance();
    const Matrix& m = m_inputSystem->orientation;
    const Vector3 origin = m.GetTranslation();
    const float scale = o.m_stickDebugScale.Get();
    const int lastFilter = int(sizeof(kStickFilters) / sizeof(kStickFilters[0])) - 1;
    const StickFilterInfo& info = kStickFilters[std::min(std::max(filter, 0), lastFilter)];

    if (s_frameDrawFrame != g_gameFrameCount)
    {
        s_frameDrawFrame = g_gameFrameCount;
        s_drawnFilterMask = 0;
        draw->RemoveByName(kStickDebugName);
        for (int axis = 0; axis < 3; ++axis)
        {
            const Vector3 row = m.GetRow(axis);
            const Vector3 tip = origin + scale * Direction3(row.x, row.y, row.z);
            if (o.m_showOrientationRings.Get())
                draw->AddCylinder(kStickDebugName, origin, origin + 0.05f * scale * Direction3(row.x, row.y, row.z),
                                  scale, 0xFF404040u, 0.0f);
            if (o.m_showOrientationAxes.Get())
                draw->AddVector(kStickDebugName, origin, tip, axis == 0 ? 0xFFFF0000u : axis == 1 ? 0xFF00FF00u : 0xFF0000FFu,
                                0.0f);
        }
        if (o.m_lockSticks.Get())
            draw->AddText(kStickDebugName, "LOCKED", origin, 0xFFFF0000u, 0.0f);
    }
    if (mirrored && s_horizonFlipFrame != g_gameFrameCount)
    {
        s_horizonFlipFrame = g_gameFrameCount;
        draw->AddText(kStickDebugName, "HORIZON FLIP", origin, 0xFFFF8000u, 0.0f);
    }
    if (o.m_showRawStick.Get())
        draw->AddVector(kStickDebugName, origin,
                        origin + scale * Direction3(std::sin(stickAngle), -std::cos(stickAngle), 0.0f), 0xFFFFFFFFu,
                        0.0f);
    const int specific = o.m_specificFilter.Get();
    if (specific >= 0 && filter >= 0 && filter <= 4)
    {
        if (filter != specific)
            return;
        if (o.m_showStickText.Get())
            DebugPrintf("[InputFilter] Only showing stick filter %d (%s)\n", filter, info.name);
    }
    KIV_ASSERT_MSG(filter >= 0 && filter < 32, "id < 32");
    if (filter < 0 || filter >= 32)
        return;
    if (s_drawnFilterMask & (1u << filter))
        return;
    s_drawnFilterMask |= 1u << filter;
    draw->AddVector(kStickDebugName, origin, origin + scale * direction, info.color, 0.0f);
    if (o.m_showStickText.Get() && specific < 0)
        DebugPrintf("[InputFilter] Showing stick filter %d (%s)\n", filter, info.name);
    if (o.m_showStickComponents.Get())
    {
        draw->AddVector(kStickDebugName, origin, origin + scale * Direction3(direction.x, 0.0f, 0.0f), info.color, 0.0f);
        draw->AddVector(kStickDebugName, origin, origin + scale * Direction3(0.0f, direction.y, 0.0f), info.color, 0.0f);
        draw->AddVector(kStickDebugName, origin, origin + scale * Direction3(0.0f, 0.0f, direction.z), info.color, 0.0f);
    }
    if (o.m_showMappingPlanes.Get())
        draw->AddCylinder(kStickDebugName, origin, origin + 0.01f * scale * Direction3(0.0f, 0.0f, 1.0f), scale,
                          info.color, 0.0f);
    if (o.m_showStickText.Get())
    {
        if (filter <= 4)
            DebugPrintf("[InputActionMapper] %s (%d): world dir [%3.1f %3.1f %3.1f]\n", info.name, filter,
                        double(direction.x), double(direction.y), double(direction.z));
        else
            DebugPrintf("[InputActionMapper] Extra (%d.%d): world dir [%3.1f %3.1f %3.1f]\n", filter, filter - 4,
                        double(direction.x), double(direction.y), double(direction.z));
    }
}
} // namespace kiv
