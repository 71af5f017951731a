#include "Water.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"

kiv::uint32 WATER_ComputeStateBits(const WaterInstanceHeights& instance, const WaterSample& sample)
{
    kiv::uint32 bits;
    if (sample.firstDepth <= 0.0f)
        bits = kWaterOut;
    else if (sample.secondDepth < sample.thresholdA)
        bits = kWaterBelowA;
    else if (sample.secondDepth < sample.thresholdB)
        bits = kWaterBelowB;
    else if (sample.secondDepth < sample.thresholdC)
        bits = kWaterBelowC;
    else if (sample.secondDepth < sample.thresholdD || sample.firstDepth < sample.thresholdC)
        bits = kWaterBelowD;
    else if (sample.firstDepth < sample.thresholdD)
        bits = kWaterFirstBelowD;
    else
        bits = kWaterDeep;

    const float h = sample.surfaceHeight;
    if (h > instance.height && h < instance.referenceHeight && sample.vertical <= 0.0f)
        bits |= kWaterSurfaceAtBody;
    if (instance.hasLimbMarkers && h < instance.firstMarker && h > instance.secondMarker)
        bits |= kWaterSurfaceAtLimbs;
    if (h < instance.height && h > instance.referenceHeight && sample.vertical > 0.0f)
        bits |= kWaterSurfaceRising;
    const float lowered = h - float(sample.thresholdB);
    if (instance.hasLimbMarkers && instance.firstMarker < lowered && instance.secondMarker > lowered &&
        sample.vertical <= 0.0f)
        bits |= kWaterSurfaceBelowLimbs;
    return bits;
}

bool WATER_TestRequestMask(kiv::uint32 stateBits, kiv::uint16 requestMask)
{
    static const struct
    {
        kiv::uint16 request;
        kiv::uint32 state;
    } kMap[] = {{0x100, 0x80},  {0x200, 0x100},  {0x400, 0x200},  {0x800, 0x400},
                {0x10, 0x800},  {0x20, 0x1000},  {0x40, 0x2000},  {0x80, 0x4000}};
    for (const auto& entry : kMap)
    {
        if ((requestMask & entry.request) && (stateBits & entry.state))
            return true;
    }
    return false;
}

bool WATER_TestCondition(const WaterCondition& condition, kiv::uint32 stateBits)
{
    if (condition.type == 3)
        return (condition.mask & stateBits) != 0;
    if (condition.type == 5)
        return WATER_TestRequestMask(stateBits, condition.mask);
    return false;
}

void WATER_LogPlayerState(const char* volumeName, float z, float surface)
{
    const char* name = volumeName ? volumeName : "";
    kiv::DebugPrintf("[Water] Player in Water Volume [%s]\tz=(%6.1f), surface (%6.1f), depth (%6.1f)\n", name,
                     double(z), double(surface), double(surface - z));
    FONT_Print("[Water] Player in Water Volume [%s]\tz=(%6.1f), surface (%6.1f), depth (%6.1f)\n", name, double(z),
               double(surface), double(surface - z));
}

void ApplyDownwardImpulse(Instance* instance, kiv::int32 body, Instance* other, float strength, const float* position)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(body);
    KIV_UNUSED(other);
    KIV_UNUSED(position);
    if (strength <= 0.0f)
        return;
    // The multibody client takes the impulse (0, 0, -strength) here once it exists.
}

bool IsPortableObject(const Instance* instance)
{
    if (!instance)
        return false;
    return kiv::objdata::ObjectIdOf(instance->object) == 50 || instance->GetTableEntry(Instance::kPosPortable) != nullptr;
}
