#include "kivRender/common/IrradianceVolume.h"

namespace kiv
{
void CombineSHLighting(const Vector3* coefficients, const Vector3& colour, float flags, float weight, Vector3* out)
{
    for (uint32 k = 0; k < 9; ++k)
        out[k] = Vector3(coefficients[k].x * colour.x * weight, coefficients[k].y * colour.y * weight,
                         coefficients[k].z * colour.z * weight, flags);
}
} // namespace kiv
