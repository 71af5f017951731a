#pragma once
// kiv::StreamUnitSOA: per-unit lookup arrays built from a unit's placed
// models (IMF references) and intros when the unit initialises: one bit per
// IMF for several of its properties, the stream layer of every IMF and intro,
// the index range of each layer's IMFs and intros, which layers have had
// their IMFs prepared, and a sorted lookup from intro unique id to intro.
// Main thread only.

#include "kivSys/Types.h"

struct Intro;

namespace kiv
{
struct StreamUnit;

class StreamUnitSOA
{
public:
    enum : uint32
    {
        kLayerSlots = 128, // layer index + 1
        kMaxIntros = 16384,
    };
    struct Range
    {
        uint32 first;
        uint32 count;
    };

    StreamUnitSOA();
    ~StreamUnitSOA();
    StreamUnitSOA(const StreamUnitSOA&) = delete;
    StreamUnitSOA& operator=(const StreamUnitSOA&) = delete;

    // Fills everything from the unit's data. False (logged) when the unit's
    // intros or IMFs break the layout (a layer not contiguous, two intros
    // with one unique id, too many intros): the object then answers as an
    // empty unit.
    bool Build(StreamUnit* unit, bool scanRuntime);
    void ReleaseArrays();
    void MarkLayerLoaded(StreamUnit* unit, int32 layer);
    // Binary search over the sorted unique ids.
    Intro* FindIntro(StreamUnit* unit, uint32 uniqueId) const;
    // Rebuilds the unit's object after a live edit (loaded units only).
    static void Rebuild(StreamUnit* unit);

    static bool TestBit(const uint32* bits, uint32 i) { return bits && ((bits[i / 32] >> (i % 32)) & 1u); }
    static void SetBit(uint32* bits, uint32 i) { bits[i / 32] |= 1u << (i % 32); }
    static void ClearBit(uint32* bits, uint32 i) { bits[i / 32] &= ~(1u << (i % 32)); }

    uint8 streamLayerIsInit[kLayerSlots];
    uint32* imfHasKind2Data;
    uint32* imfIsStreamed;
    uint32* imfHasMaterialOverride;
    uint32* imfHasObjectDrawable;
    uint32* imfHasCollisionMesh;
    uint8* imfLayer;
    Range imfLayerRange[kLayerSlots];
    uint8* introLayer;
    Range introLayerRange[kLayerSlots];
    uint8 unused;
    uint32* introLookupUniqueId;
    uint16* introLookupIndex;
    uint32 numImfs;
    uint32 numIntros;
    bool introsLoadedOnce; // the first object load of the unit flagged its resident intros
};
} // namespace kiv
