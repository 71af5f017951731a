#include "kivGeom/DebugLine.h"

namespace kiv
{
int AddDebugLine3D(uint8 red, uint8 green, uint8 blue, const Vector3& from, const Vector3& to)
{
    KIV_UNUSED(red);
    KIV_UNUSED(green);
    KIV_UNUSED(blue);
    KIV_UNUSED(from);
    KIV_UNUSED(to);
    return 0;
}
} // namespace kiv
