#pragma once
// Water state and portable checks for the environmental awareness and the
// player's swimming: how deep an instance is in water as a set of state bits,
// those bits against the masks of design-data conditions, the water log of
// the player, a downward push and the portable-object test.

#include "kivSys/Types.h"

class Instance;

// What the water state reads of an instance: its height, its reference
// height, and the heights of its two limb markers when it has them.
struct WaterInstanceHeights
{
    float height;
    float referenceHeight;
    bool hasLimbMarkers;
    float firstMarker;
    float secondMarker;
};

// A water sample: thresholds A-D, the vertical value, the depths and the surface.
struct WaterSample
{
    kiv::int16 thresholdA;
    kiv::int16 thresholdB;
    kiv::int16 thresholdC;
    kiv::int16 thresholdD;
    float vertical;
    float firstDepth;
    float secondDepth;
    float surfaceHeight;
};

// A design-data condition: type 3 carries a mask of water state bits, type 5
// a request mask.
struct WaterCondition
{
    kiv::int32 type;
    kiv::uint16 mask;
};

enum : kiv::uint32
{
    kWaterOut = 0x400,
    kWaterBelowA = 0x200,
    kWaterBelowB = 0x100,
    kWaterBelowC = 0x80,
    kWaterBelowD = 0x40,
    kWaterFirstBelowD = 0x20,
    kWaterDeep = 0x10,
    kWaterSurfaceAtBody = 0x800,
    kWaterSurfaceAtLimbs = 0x1000,
    kWaterSurfaceRising = 0x2000,
    kWaterSurfaceBelowLimbs = 0x4000,
};

kiv::uint32 WATER_ComputeStateBits(const WaterInstanceHeights& instance, const WaterSample& sample);
bool WATER_TestRequestMask(kiv::uint32 stateBits, kiv::uint16 requestMask);
bool WATER_TestCondition(const WaterCondition& condition, kiv::uint32 stateBits);
// Logs and prints the player's water state (volume name, z, surface, depth).
void WATER_LogPlayerState(const char* volumeName, float z, float surface);
// A downward push of `strength` on the instance's body (the physics client
// takes it once it exists).
void ApplyDownwardImpulse(Instance* instance, kiv::int32 body, Instance* other, float strength, const float* position);
// Object id 50, or a portable component.
bool IsPortableObject(const Instance* instance);
