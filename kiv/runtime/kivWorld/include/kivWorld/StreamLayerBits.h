#pragma once
// kiv::StreamLayerBits: a set of the stream layers of one unit, 128 bits in
// four words. Layer index i (-1 for the default layer, 0..126 for the named
// layers) is bit i + 1. Layout pinned: the stream-layer save data carries it.

#include "kivSys/Assert.h"
#include "kivSys/Types.h"

namespace kiv
{
class StreamLayerBits
{
public:
    enum : int32
    {
        kDefaultLayer = -1,
        kMaxLayerIndex = 126, // the highest settable layer index
        kNumBits = 128,
    };

    StreamLayerBits() { ClearAll(); }

    static bool IsValidIndex(int32 index) { return index >= kDefaultLayer && index <= kMaxLayerIndex; }
    bool Test(int32 index) const
    {
        if (!IsValidIndex(index))
            return false;
        const uint32 bit = uint32(index + 1);
        return (m_words[bit / 32] >> (bit % 32)) & 1u;
    }
    // An index outside -1..126 is refused (asserted "idx < 128 - 1") and changes nothing.
    void Set(int32 index)
    {
        KIV_ASSERT_MSG(IsValidIndex(index), "idx < 128 - 1");
        if (!IsValidIndex(index))
            return;
        const uint32 bit = uint32(index + 1);
        m_words[bit / 32] |= 1u << (bit % 32);
    }
    void Clear(int32 index)
    {
        KIV_ASSERT_MSG(IsValidIndex(index), "idx < 128 - 1");
        if (!IsValidIndex(index))
            return;
        const uint32 bit = uint32(index + 1);
        m_words[bit / 32] &= ~(1u << (bit % 32));
    }
    void Assign(int32 index, bool on)
    {
        if (on)
            Set(index);
        else
            Clear(index);
    }
    void ClearAll() { m_words[0] = m_words[1] = m_words[2] = m_words[3] = 0; }
    bool operator==(const StreamLayerBits& o) const
    {
        return m_words[0] == o.m_words[0] && m_words[1] == o.m_words[1] && m_words[2] == o.m_words[2] &&
               m_words[3] == o.m_words[3];
    }

    uint32 m_words[4];
};
static_assert(sizeof(StreamLayerBits) == 16, "stream layer bits");
} // namespace kiv
