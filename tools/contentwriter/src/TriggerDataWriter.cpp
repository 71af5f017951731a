#include "contentwriter/TriggerDataWriter.h"

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
template <class T>
void PutTriggerField(Bytes& b, size_t at, T value)
{
    std::memcpy(b.data() + at, &value, sizeof(T));
}
} // namespace

Bytes TriggerIntroData(const TriggerDataDesc& desc)
{
    Bytes b(kTriggerIntroDataBytes, 0);
    PutTriggerField<uint32_t>(b, 0, kTriggerIntroDataType);
    b[4] = desc.shape;
    for (size_t k = 0; k < 3; ++k)
        PutTriggerField<float>(b, 8 + 4 * k, desc.halfExtents[k]);
    PutTriggerField<float>(b, 20, desc.radius);
    b[24] = desc.region ? 1 : 0;
    PutTriggerField<uint16_t>(b, 26, desc.dataWord);
    PutTriggerField<uint32_t>(b, 28, desc.regionHash);
    return b;
}
} // namespace content
} // namespace kiv
