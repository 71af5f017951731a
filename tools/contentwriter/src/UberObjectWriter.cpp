#include "contentwriter/UberObjectWriter.h"

#include "contentwriter/ObjectWriter.h"

namespace kiv
{
namespace content
{
namespace
{
enum : uint32_t
{
    kPropBytes = 60,
    kSectionBytes = 84,
    kJointBytes = 224,
};

// Count at `countAt`, `count` zeroed records of `size` bytes pointed at by `pointerAt`.
void AddZeroedSets(DataBlock& b, uint32_t countAt, uint32_t pointerAt, uint32_t count, uint32_t size)
{
    if (!count)
        return;
    b.Put<uint32_t>(countAt, count);
    b.Point(pointerAt, b.Append(count * size));
}
} // namespace

DataBlock UberObjectData(const UberDesc& d)
{
    DataBlock b(kPropBytes);
    b.Put<uint16_t>(0, d.version);
    if (!d.sections.empty())
    {
        const uint32_t records = b.Append(kSectionBytes * uint32_t(d.sections.size()));
        for (size_t i = 0; i < d.sections.size(); ++i)
        {
            const UberSectionDesc& s = d.sections[i];
            const uint32_t r = records + kSectionBytes * uint32_t(i);
            b.Point(r + 4, b.AppendText(s.name));
            if (!s.components.empty())
            {
                const uint32_t list = b.Append(12 * uint32_t(s.components.size()));
                for (size_t c = 0; c < s.components.size(); ++c)
                {
                    const uint32_t e = list + 12 * uint32_t(c);
                    b.Put<uint32_t>(e, ComponentTypeHash(s.components[c].first.c_str()));
                    b.Point(e + 4, b.AppendText(s.components[c].first));
                    b.Point(e + 8, b.AppendBlock(s.components[c].second));
                }
                b.Put<uint32_t>(r + 12, uint32_t(s.components.size()));
                b.Point(r + 16, list);
            }
        }
        b.Put<uint32_t>(4, uint32_t(d.sections.size()));
        b.Point(8, records);
    }
    if (!d.creationOrder.empty())
    {
        const uint32_t order = b.Append(4 * uint32_t(d.creationOrder.size()));
        for (size_t i = 0; i < d.creationOrder.size(); ++i)
            b.Put<int32_t>(order + 4 * uint32_t(i), d.creationOrder[i]);
        b.Put<uint32_t>(12, uint32_t(d.creationOrder.size()));
        b.Point(16, order);
    }
    if (!d.joints.empty())
    {
        const uint32_t joints = b.Append(kJointBytes * uint32_t(d.joints.size()));
        for (size_t i = 0; i < d.joints.size(); ++i)
        {
            const UberJointDesc& j = d.joints[i];
            const uint32_t r = joints + kJointBytes * uint32_t(i);
            b.Put<uint8_t>(r, j.type);
            uint32_t params = r + 28;
            if (j.type == 11)
            {
                if (j.linkA >= 0)
                    b.Point(r + 4, joints + kJointBytes * uint32_t(j.linkA));
                if (j.linkB >= 0)
                    b.Point(r + 8, joints + kJointBytes * uint32_t(j.linkB));
                b.Put<float>(r + 12, j.ratio);
            }
            else if (j.type == 13 || j.type == 12)
            {
                b.Put<int32_t>(r + 4, j.section0);
                b.Put<uint8_t>(r + 8, j.model);
                b.Put<uint8_t>(r + 9, j.marker);
                b.Put<int32_t>(r + 12, j.space);
                b.Put<int32_t>(r + 16, j.section1);
                b.Put<uint8_t>(r + 20, j.type == 13 ? j.model1 : j.model);
                b.Put<uint8_t>(r + 21, j.marker1);
                if (j.type == 13)
                {
                    b.Put<uint32_t>(r + 28, j.particles);
                    b.Put<float>(r + 56, j.length);
                    b.Put<uint8_t>(r + 60, j.drawString ? 1 : 0);
                    params = r + 132;
                }
                else
                {
                    b.Put<uint8_t>(r + 10, j.attach0);
                    b.Put<uint8_t>(r + 22, j.attach1);
                    b.Put<int32_t>(r + 24, j.space1);
                    b.Put<float>(r + 56, j.ratio);
                    params = r + 60;
                }
            }
            else
            {
                b.Put<int32_t>(r + 4, j.section0);
                b.Put<int32_t>(r + 8, j.section1);
                b.Put<uint8_t>(r + 12, j.model);
                b.Put<uint8_t>(r + 13, j.marker);
                b.Put<int32_t>(r + 16, j.space);
                if (j.type == 10)
                {
                    b.Put<float>(r + 108, j.travelLimit);
                    b.Put<float>(r + 112, j.speed);
                    b.Put<uint8_t>(r + 116, j.playMode);
                    b.Put<uint8_t>(r + 117, j.direction);
                }
            }
            if (j.type != 11)
            {
                b.Put<uint32_t>(params, j.group);
                b.Put<uint8_t>(params + 4, j.limitBits);
                b.Put<uint8_t>(params + 5, j.motorBits);
                for (uint32_t k = 0; k < 6; ++k)
                    b.Put<float>(params + 12 + 4 * k, j.limits[k]);
                for (uint32_t k = 0; k < 3; ++k)
                {
                    b.Put<float>(params + 36 + 4 * k, j.motorSpeed[k]);
                    b.Put<float>(params + 48 + 4 * k, j.motorForce[k]);
                }
                b.Put<uint32_t>(params + 64, j.groupArg);
            }
            b.Put<uint8_t>(r + 204, j.fx ? 1 : 0);
            b.Put<int32_t>(r + 208, j.fxLocation);
            b.Put<float>(r + 212, j.fxSecondary);
            b.Put<float>(r + 216, j.fxPrimary);
            b.Put<uint32_t>(r + 220, j.fxEffect);
        }
        b.Put<uint32_t>(20, uint32_t(d.joints.size()));
        b.Point(24, joints);
    }
    AddZeroedSets(b, 28, 32, d.limits, 72);
    AddZeroedSets(b, 36, 40, d.motors, 32);
    AddZeroedSets(b, 44, 48, d.profiles, 32);
    AddZeroedSets(b, 52, 56, d.ranges, 16);
    return b;
}

DataBlock PhysicalData(bool rigidBody)
{
    DataBlock b(8);
    b.Put<uint8_t>(0, rigidBody ? 2 : 0);
    return b;
}
} // namespace content
} // namespace kiv
