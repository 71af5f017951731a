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
    uint8_t type = 0;       // design type (0 revolute ... 11 link)
    int32_t section0 = -1;  // -1: the world
    int32_t section1 = 0;
    int32_t linkA = -1;     // link joints: the joint records they tie
    int32_t linkB = -1;
    float ratio = 1.0f;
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
