#pragma once
// A cell's render-side irradiance volume: baked second-order spherical
// harmonics that the scene samples at an entity's position, and the
// combination of such a sample with a colour and two scalars into the
// lighting coefficients a drawable is handed. The back-ends' baked volumes
// implement the interface.

#include "kivMath/Vector3.h"

namespace kiv
{
class IrradianceVolume
{
public:
    virtual ~IrradianceVolume() {}
    // Nine coefficient triples (x, y, z = red, green, blue), the colour, the
    // flags and the weight at the point; false when the point lies outside.
    virtual bool Sample(const Vector3& point, Vector3* coefficients, Vector3* colour, uint32* flags,
                        float* weight) const = 0;
};

// The lighting coefficients of a drawable: each of the nine coefficient
// triples tinted by the colour and scaled by the weight; the fourth lane
// carries the flags scalar.
void CombineSHLighting(const Vector3* coefficients, const Vector3& colour, float flags, float weight, Vector3* out);
} // namespace kiv
