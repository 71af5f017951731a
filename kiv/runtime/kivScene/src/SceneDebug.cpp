#include "kivScene/SceneDebug.h"

#include "kivScene/SceneLight.h"

namespace kiv
{
void SceneDebug::SetLightTraceListener(SceneLight* light, ISceneTraceListener* listener)
{
    if (light)
        light->SetTraceListener(listener);
}

Vector3 DebugColourFromId(uint32 byte)
{
    uint32 reversed = 0;
    for (uint32 b = 0; b < 8; ++b)
    {
        if (byte & (1u << b))
            reversed |= 1u << (7 - b);
    }
    const float a = float(reversed % 36);
    if (a <= 5)
        return Vector3(1, a / 6, 0, 1);
    if (a <= 11)
        return Vector3((12 - a) / 6, 1, 0, 1);
    if (a <= 17)
        return Vector3(0, 1, (a - 12) / 6, 1);
    if (a <= 23)
        return Vector3(0, (24 - a) / 6, 1, 1);
    return Vector3((a - 24) / 6, 0, 1, 1);
}
} // namespace kiv
