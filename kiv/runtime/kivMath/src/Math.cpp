#include "kivMath/Math.h"

#include "kivMath/Matrix.h"
#include "kivMath/Vector3.h"

namespace kiv
{
// Constant-initialised, so code running in other static initialisers already
// sees them set.
const Matrix g_identityMatrix;
const Vector3 g_unitScaleZeroOffset[2] = {Vector3(1.0f, 1.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f, 0.0f)};

float FastAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // The floor on the denominator keeps (0, 0) finite: r = 0 gives 0.
    const float big = ax > ay ? ax : ay;
    const float r = (ax < ay ? ax : ay) / (big > 1e-4f ? big : 1e-4f);

    // arctan on [0, 1]: odd polynomial of degree 15 (absolute error below 1e-7),
    // Horner's rule in r^2.
    const float r2 = r * r;
    float p = -0.004054058f;
    p = p * r2 + 0.0218612288f;
    p = p * r2 - 0.055909887f;
    p = p * r2 + 0.09642004f;
    p = p * r2 - 0.13908534f;
    p = p * r2 + 0.19946536f;
    p = p * r2 - 0.33329856f;
    p = p * r2 + 0.99999934f;
    p *= r;

    const float signXY = (std::signbit(x) != std::signbit(y)) ? -1.0f : 1.0f;
    const float signY = std::signbit(y) ? -1.0f : 1.0f;
    if (ax >= ay)
    {
        float result = p * signXY;
        if (std::signbit(x))
            result += kPi * signY;
        return result;
    }
    return kHalfPi * signY - p * signXY;
}
} // namespace kiv
