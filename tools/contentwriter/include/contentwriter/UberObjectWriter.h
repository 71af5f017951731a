// Writer of the uber-object design data: the sections (each with its own
// component list), the creation order, the joint records and the limit,
// motor, range-profile and joint-range sets that joints and saves refer to.
#pragma once

#include "contentwriter/DataBlock.h"

#include <string>
#include <utility>
#include <vector>

namespace kiv
{
namespace content
{
struct UberSectionDesc
{
    std::string name;
    std::vector<std::pair<std::string, DataBlock>> components; // type name, design data
};

struct UberJointDesc
{
    uint8_t type = 0;       // design type (0 revolute ... 10 spline, 11 link, 12 pulley, 13 rope)
    int32_t section0 = -1;  // -1: the world
    int32_t section1 = 0;
    int32_t linkA = -1;     // link joints: the joint records they tie
    int32_t linkB = -1;
    float ratio = 1.0f;     // link and pulley ratio
    // The marker of the reference frame (generic, spline; rope end 0; pulley side 0).
    uint8_t model = 0;
    uint8_t marker = 0;
    int32_t space = 0;      // reference space (rope end 0, pulley side 0)
    // Spline joints.
    float travelLimit = -1.0f;
    float speed = 0.0f;
    uint8_t playMode = 0;
    uint8_t direction = 0;
    // Ropes: end 1's marker, the length override, the particle string.
    uint8_t model1 = 0;
    uint8_t marker1 = 0;
    float length = 0.0f;
    bool drawString = false;
    uint32_t particles = 8;
    // Pulleys: the attach markers and side 1's marker and space (body markers
    // are `marker` and `marker1`).
    uint8_t attach0 = 0;
    uint8_t attach1 = 0;
    int32_t space1 = 0;
    // Effects.
    bool fx = false;
    int32_t fxLocation = 0;
    float fxPrimary = 0.0f;
    float fxSecondary = 0.0f;
    uint32_t fxEffect = 0;
    // The parameter block.
    uint32_t group = 0;
    uint32_t groupArg = 0;
    uint8_t limitBits = 0;
    uint8_t motorBits = 0;
    float limits[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // low, high per axis
    float motorSpeed[3] = {0.0f, 0.0f, 0.0f};
    float motorForce[3] = {0.0f, 0.0f, 0.0f};
};

struct UberDesc
{
    uint16_t version = 1;
    std::vector<UberSectionDesc> sections;
    std::vector<int32_t> creationOrder;
    std::vector<UberJointDesc> joints;
    uint32_t limits = 0, motors = 0, profiles = 0, ranges = 0; // zeroed sets of each kind
};

// The design data; component type names are hashed as the tools hash them.
DataBlock UberObjectData(const UberDesc& desc);
// Physical data: the flag byte (bit 1: rigid body).
DataBlock PhysicalData(bool rigidBody);
} // namespace content
} // namespace kiv
