#include "kivWorld/StreamUnitSOA.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamLayerBits.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivObjects/Intro.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <algorithm>
#include <cstring>

namespace kiv
{
namespace
{
uint32 SoaTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/StreamUnitSOA");
    return s_tag;
}

template <class T>
T* SoaAlloc(uint32 count)
{
    if (count == 0)
        return nullptr;
    void* p = KIV_ALLOC(Alloc::GetDefaultAllocator(), count * uint32(sizeof(T)), SoaTag());
    if (p)
        std::memset(p, 0, count * sizeof(T));
    return static_cast<T*>(p);
}

template <class T>
void SoaFree(T*& p)
{
    if (p)
        Alloc::GetDefaultAllocator()->Free(p);
    p = nullptr;
}

uint32 Words(uint32 count)
{
    return (count + 31) / 32;
}

struct IdPair
{
    uint32 uniqueId;
    uint32 index;
};

// Records (first, last) per layer slot and checks contiguity. False when a
// layer's entries are split by another layer.
bool FillRanges(const uint8* layers, uint32 count, StreamUnitSOA::Range* ranges)
{
    int32 first[StreamUnitSOA::kLayerSlots];
    int32 last[StreamUnitSOA::kLayerSlots];
    for (uint32 i = 0; i < StreamUnitSOA::kLayerSlots; ++i)
        first[i] = last[i] = -1;
    for (uint32 i = 0; i < count; ++i)
    {
        const uint8 slot = layers[i];
        if (first[slot] < 0)
            first[slot] = int32(i);
        else if (last[slot] != int32(i) - 1)
            return false;
        last[slot] = int32(i);
    }
    for (uint32 i = 0; i < StreamUnitSOA::kLayerSlots; ++i)
    {
        ranges[i].first = first[i] < 0 ? 0u : uint32(first[i]);
        ranges[i].count = first[i] < 0 ? 0u : uint32(last[i] + 1 - first[i]);
    }
    return true;
}
} // namespace

StreamUnitSOA::StreamUnitSOA()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

StreamUnitSOA::~StreamUnitSOA()
{
    ReleaseArrays();
}

void StreamUnitSOA::ReleaseArrays()
{
    SoaFree(imfHasKind2Data);
    SoaFree(imfIsStreamed);
    SoaFree(imfHasMaterialOverride);
    SoaFree(imfHasObjectDrawable);
    SoaFree(imfHasCollisionMesh);
    SoaFree(imfLayer);
    SoaFree(introLayer);
    SoaFree(introLookupUniqueId);
    SoaFree(introLookupIndex);
    numImfs = numIntros = 0;
}

bool StreamUnitSOA::Build(StreamUnit* unit, bool scanRuntime)
{
    ReleaseArrays();
    std::memset(streamLayerIsInit, 0, sizeof(streamLayerIsInit));
    std::memset(imfLayerRange, 0, sizeof(imfLayerRange));
    std::memset(introLayerRange, 0, sizeof(introLayerRange));
    streamLayerIsInit[0] = 1;
    unused = 0;
    const WorldData* w = unit && unit->level ? unit->level->worldData : nullptr;
    if (!w)
        return false;

    // Placed models.
    const uint32 imfs = w->numImfRefs;
    const uint32 words = Words(imfs);
    imfHasKind2Data = SoaAlloc<uint32>(words);
    imfIsStreamed = SoaAlloc<uint32>(words);
    imfHasMaterialOverride = SoaAlloc<uint32>(words);
    imfHasObjectDrawable = SoaAlloc<uint32>(words);
    imfHasCollisionMesh = SoaAlloc<uint32>(words);
    imfLayer = SoaAlloc<uint8>(imfs);
    if (imfs && (!imfLayer || !imfHasCollisionMesh))
        return false;
    for (uint32 i = 0; i < imfs; ++i)
    {
        ImfRef* r = w->imfRefs[i];
        r->index = i;
        if (r->imfFile)
            SetBit(imfIsStreamed, i);
        if (r->numMaterialOverrides)
            SetBit(imfHasMaterialOverride, i);
        const int32 layer = StreamLayerBits::IsValidIndex(r->streamLayer) ? r->streamLayer : -1;
        imfLayer[i] = uint8(layer + 1);
        if (scanRuntime)
        {
            if (r->runtime)
                SetBit(imfHasObjectDrawable, i);
            if (r->meshInstances)
                SetBit(imfHasCollisionMesh, i);
        }
    }
    if (!FillRanges(imfLayer, imfs, imfLayerRange))
    {
        TraceLogPrintf(StreamLog().GetIndex(), "StreamUnitSOA: the IMFs of a layer of %s are not contiguous\n",
                       unit->name);
        ReleaseArrays();
        return false;
    }

    // Intros.
    const uint32 intros = w->m_introCount;
    KIV_ASSERT_MSG(intros <= kMaxIntros, "sizeof(IdPair) * numIntros <= 128*1024");
    if (intros > kMaxIntros)
        return false;
    introLayer = SoaAlloc<uint8>(intros);
    introLookupUniqueId = SoaAlloc<uint32>(intros);
    introLookupIndex = SoaAlloc<uint16>(intros);
    if (intros && (!introLayer || !introLookupUniqueId || !introLookupIndex))
        return false;
    IdPair* pairs = SoaAlloc<IdPair>(intros);
    for (uint32 i = 0; i < intros; ++i)
    {
        const Intro* in = w->m_ppIntros[i];
        const int32 layer = StreamLayerBits::IsValidIndex(in->m_streamLayer) ? in->m_streamLayer : -1;
        introLayer[i] = uint8(layer + 1);
        pairs[i].uniqueId = in->uniqueId;
        pairs[i].index = i;
    }
    bool ok = FillRanges(introLayer, intros, introLayerRange);
    if (pairs)
    {
        std::sort(pairs, pairs + intros, [](const IdPair& a, const IdPair& b) {
            return a.uniqueId != b.uniqueId ? a.uniqueId < b.uniqueId : a.index < b.index;
        });
        for (uint32 i = 0; i < intros; ++i)
        {
            if (i > 0 && pairs[i - 1].uniqueId >= pairs[i].uniqueId)
            {
                KIV_ASSERT_MSG(false, "i == 0 || introLookup.uniqueId[i-1] < introLookup.uniqueId[i]");
                ok = false;
            }
            introLookupUniqueId[i] = pairs[i].uniqueId;
            introLookupIndex[i] = uint16(pairs[i].index);
        }
        SoaFree(pairs);
    }
    if (!ok)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "StreamUnitSOA: the intros of %s break the layout\n", unit->name);
        ReleaseArrays();
        return false;
    }
    numImfs = imfs;
    numIntros = intros;
    return true;
}

void StreamUnitSOA::MarkLayerLoaded(StreamUnit* unit, int32 layer)
{
    KIV_UNUSED(unit);
    if (!StreamLayerBits::IsValidIndex(layer))
        return;
    streamLayerIsInit[layer + 1] = 1;
}

Intro* StreamUnitSOA::FindIntro(StreamUnit* unit, uint32 uniqueId) const
{
    if (!numIntros || !unit || !unit->level || !unit->level->worldData)
        return nullptr;
    const uint32* first = introLookupUniqueId;
    const uint32* last = introLookupUniqueId + numIntros;
    const uint32* p = std::lower_bound(first, last, uniqueId);
    if (p == last || *p != uniqueId)
        return nullptr;
    const uint16 index = introLookupIndex[p - first];
    const WorldData* w = unit->level->worldData;
    if (index >= w->m_introCount)
        return nullptr;
    Intro* intro = w->m_ppIntros[index];
    KIV_ASSERT_MSG(intro->uniqueId == uniqueId,
                   "pStreamUnit->level->pADMDData->m_ppIntros[index]->UniqueID == introUniqueId");
    return intro;
}

void StreamUnitSOA::Rebuild(StreamUnit* unit)
{
    if (!unit || !unit->IsLoaded())
        return;
    if (unit->pSOA)
    {
        unit->pSOA->ReleaseArrays();
        KIV_DELETE(unit->pSOA);
    }
    unit->pSOA = KIV_NEW(StreamUnitSOA, SoaTag());
    if (!unit->pSOA)
        return;
    unit->pSOA->Build(unit, true);
    for (int32 layer = -1; layer <= StreamLayerBits::kMaxLayerIndex; ++layer)
        if (unit->loadReadyStreamLayers && unit->loadReadyStreamLayers->Test(layer))
            unit->pSOA->MarkLayerLoaded(unit, layer);
}
} // namespace kiv
