#include "contentwriter/IntroWriter.h"

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
template <class T>
void PutIntroField(Bytes& b, uint32_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof(T));
}
} // namespace

Bytes IntroRecord(const IntroDesc& d)
{
    Bytes b(kIntroBytes, 0);
    for (uint32_t i = 0; i < 3; ++i)
    {
        PutIntroField<float>(b, 4 * i, d.rotation[i]);
        PutIntroField<float>(b, 16 + 4 * i, d.position[i]);
        PutIntroField<float>(b, 32 + 4 * i, 1.0f); // scale
    }
    PutIntroField<uint16_t>(b, 80, d.objectId);
    PutIntroField<uint16_t>(b, 82, d.objectSubId);
    PutIntroField<uint32_t>(b, 88, d.uniqueId);
    b[98] = d.flagsA;
    b[124] = d.flagsB;
    b[125] = d.flagsC;
    b[126] = d.flagsD;
    PutIntroField<float>(b, 136, d.radialDistance);
    PutIntroField<int32_t>(b, 184, d.streamLayer);
    return b;
}
} // namespace content
} // namespace kiv
