// Bone-set run lists of object records, and the module's bone-set remap table.
//
// A bone set weights the bones of an object's skeleton. The design data give it
// as ranges of bones, which is compact to author but slow to apply; the record
// keeps each set as runs of consecutive bones of equal weight instead, which is
// what the pose code walks. Every bone of the first model is covered by exactly
// one run (uncovered bones form runs of weight 0), so the lists also carry the
// bone count.

#include "kivResource/AnimationGlobalInfo.h"
#include "kivResource/ObjectTrackerRegistry.h"
#include "kivResource/ObjectSection.h"

#include "sections/ObjectRecord.h"
#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"

#include <algorithm>

namespace kiv
{
namespace objrec
{
namespace
{
int16 s_boneSetRemap[ObjectSection::kBoneSet_Count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
bool s_remapFilled;
uint32 s_animInfoBoneSetCount;

// A design-data bone set: u16 type, u32 range count, pointer to the ranges.
enum
{
    kSetType = 0,
    kSetRangeCount = 4,
    kSetRanges = 8,
    kSetBytes = 12,
    kRangeBytes = 8, // {f32 weight, u8 first bone, u8 last bone, 2 unused}
    kRangeBones = 256, // bones a range can name; the others weigh 0
    kMaxBoneSetTypes = 0x10000, // bone-set types are 16-bit
};

void FillRemap(const AnimationGlobalInfo& info)
{
    uint32 listCount = 0;
    const BoneSetMapEntry* list = info.GetBoneSetMapList(listCount);
    if (!list)
        listCount = 0;
    for (int16& entry : s_boneSetRemap)
        entry = -1;
    const uint32 log = GetBoneSetLogId();
    TraceLogPrintf(log, "kBoneSet_Count %d, listCount %d\n", int(ObjectSection::kBoneSet_Count), int(listCount));
    for (uint32 i = 0; i < listCount; ++i)
    {
        const BoneSetMapEntry& e = list[i];
        TraceLogPrintf(log, "Map (%d) mapArray[%d] = %d\n", int(i), int(e.type), int(e.index));
        if (e.type < ObjectSection::kBoneSet_Count)
            s_boneSetRemap[e.type] = int16(e.index);
        else
            TraceLogPrintf(log, "Map (%d): bone-set type %d is beyond the table; ignored\n", int(i), int(e.type));
    }
    s_animInfoBoneSetCount = info.GetBoneSetCount();
    s_remapFilled = true;
}

// The bone count of the object's first model; 0 without a readable one.
uint32 FirstModelBoneCount(const uint8* vuv, const ObjectBytes& bytes)
{
    if (Read<uint16>(vuv, kDesignModelCount) == 0)
        return 0;
    const uint8* table = ReadPtr(vuv, kDesignModelTable);
    if (!bytes.CanFollow(table, 4))
        return 0;
    const uint8* model = ReadPtr(table, 0);
    return bytes.CanFollow(model, kModelBytes) ? Read<uint32>(model, kModelBoneCount) : 0;
}

// Sets `weights` (kRangeBones entries) from a bone set's ranges; later ranges
// win where ranges overlap, and bones past the skeleton are ignored.
void SetWeights(float* weights, uint32 bones, const uint8* ranges, uint32 numRanges)
{
    std::fill(weights, weights + kRangeBones, 0.0f);
    for (uint32 r = 0; r < numRanges; ++r)
    {
        const uint8* range = ranges + r * kRangeBytes;
        const float weight = Read<float>(range, 0);
        uint32 first = range[4];
        uint32 last = range[5];
        if (last < first)
            std::swap(first, last);
        for (uint32 b = first; b <= last && b < bones; ++b)
            weights[b] = weight;
    }
}

// The weight of bone `b`: bones that no range can name weigh 0.
float WeightOf(const float* weights, uint32 b)
{
    return b < kRangeBones ? weights[b] : 0.0f;
}

bool SameWeight(float a, float b)
{
    // Bitwise, so that a NaN weight still makes runs deterministically.
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// The run list of `weights`, ended by {0, 0xFFFF, 0xFFFF}; null when out of
// memory. `runs` receives the number of runs (the end marker not counted).
BoneSetRun* MakeRuns(const float* weights, uint32 bones, uint32& runs)
{
    runs = 0;
    for (uint32 b = 0; b < bones; ++b)
        runs += (b == 0 || !SameWeight(WeightOf(weights, b), WeightOf(weights, b - 1))) ? 1 : 0;
    const uint32 bytes = (runs + 1) * sizeof(BoneSetRun);
    BoneSetRun* list = static_cast<BoneSetRun*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, ObjectMemTag()));
    if (!list)
        return nullptr;
    uint32 n = 0;
    for (uint32 b = 0; b < bones; ++b)
    {
        const float weight = WeightOf(weights, b);
        if (b != 0 && SameWeight(weight, WeightOf(weights, b - 1)))
        {
            list[n - 1].lastBone = uint16(b);
            continue;
        }
        list[n++] = BoneSetRun{weight, uint16(b), uint16(b)};
    }
    list[n] = BoneSetRun{0.0f, 0xFFFF, 0xFFFF};
    return list;
}
} // namespace

uint32 ObjectMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/Object");
    return s_tag;
}

void BuildBoneSets(uint8* object, const uint8* vuv, const ObjectBytes& bytes, uint32 id)
{
    const uint32 numSets = Read<uint32>(vuv, kBoneSetCount);
    const AnimationGlobalInfo* info = AnimationGlobalInfo::GetLoaded();
    if (!info)
    {
        if (numSets != 0)
            KIV_RESOLVE_REPORT("Trying to load an object with bonesets, before the globalAnimInfo is loaded. That "
                               "will lead to missing bonesets on the object.");
        return;
    }
    if (!s_remapFilled)
        FillRemap(*info);
    const uint32 numTypes = info->GetBoneSetCount();
    if (numSets == 0 || numTypes == 0)
        return;
    if (numTypes > kMaxBoneSetTypes)
    {
        KIV_RESOLVE_REPORT("Object %u: the animation information lists %u bone-set types (at most %u); bone sets "
                           "skipped", id, numTypes, uint32(kMaxBoneSetTypes));
        return;
    }

    const char* name = ObjectTrackerRegistry::Get()->GetObjectName(id);
    const uint8* sets = ReadPtr(vuv, kBoneSetEntries);
    if (!bytes.CanFollow(sets, uint64(numSets) * kSetBytes))
    {
        KIV_RESOLVE_REPORT("Object %u: its %u bone sets are misaligned or run past the object's data; skipped", id,
                           numSets);
        return;
    }
    const uint32 bones = FirstModelBoneCount(vuv, bytes);
    if (bones > ObjectSection::kMaxBones)
    {
        KIV_RESOLVE_REPORT("Object %u: its first model has %u bones (at most %u); bone sets skipped", id, bones,
                           uint32(ObjectSection::kMaxBones));
        return;
    }
    Allocator* heap = Alloc::GetDefaultAllocator();
    BoneSetRun** table = static_cast<BoneSetRun**>(KIV_ALLOC(heap, numTypes * sizeof(BoneSetRun*), ObjectMemTag()));
    if (!table)
    {
        TraceLogPrintf(GetResolveLogId(), "Out of memory for the bone sets of object %u; skipped\n", id);
        return;
    }
    // Cleared to its usable size, which is what FreeBoneSets walks.
    std::memset(static_cast<void*>(table), 0, heap->GetSize(table));

    float weights[kRangeBones];
    uint32 maxRuns = 0;
    for (uint32 s = 0; s < numSets; ++s)
    {
        const uint8* set = sets + s * kSetBytes;
        const uint32 type = Read<uint16>(set, kSetType);
        const uint32 numRanges = Read<uint32>(set, kSetRangeCount);
        const uint8* ranges = ReadPtr(set, kSetRanges);
        if (type >= numTypes)
        {
            KIV_RESOLVE_REPORT("Object %u: bone set %u has type %u, beyond the %u types known; skipped", id, s, type,
                               numTypes);
            continue;
        }
        if (numRanges != 0 && !bytes.CanFollow(ranges, uint64(numRanges) * kRangeBytes))
        {
            KIV_RESOLVE_REPORT("Object %u: the ranges of bone set %u are misaligned or run past the object's data; "
                               "skipped",
                               id, s);
            continue;
        }
        if (table[type])
        {
            // The first set of a type stays.
            TraceLogPrintf(GetResolveLogId(), "Error: object %s has two bonesets with the same type.\n", name);
            continue;
        }
        SetWeights(weights, bones, ranges, numRanges);
        uint32 runs = 0;
        table[type] = MakeRuns(weights, bones, runs);
        if (table[type])
            maxRuns = std::max(maxRuns, runs);
    }
    WritePtr(object, kBoneSetLists, table);
    Write<uint16>(object, kMaxBoneSetRuns, uint16(maxRuns));
}

void FreeBoneSets(uint8* object)
{
    BoneSetRun** table = reinterpret_cast<BoneSetRun**>(ReadPtr(object, kBoneSetLists));
    if (!table)
        return;
    Allocator* heap = Alloc::GetDefaultAllocator();
    const uint32 entries = heap->GetSize(table) / sizeof(BoneSetRun*);
    for (uint32 i = 0; i < entries; ++i)
    {
        if (table[i])
            KIV_FREE(heap, table[i]);
    }
    KIV_FREE(heap, table);
    WritePtr(object, kBoneSetLists, nullptr);
}
} // namespace objrec

const int16* ObjectSection::GetBoneSetRemap()
{
    return objrec::s_boneSetRemap;
}

bool ObjectSection::IsBoneSetRemapFilled()
{
    return objrec::s_remapFilled;
}

uint32 ObjectSection::GetRemappedBoneSetCount()
{
    return objrec::s_animInfoBoneSetCount;
}

void ObjectSection::ResetBoneSetRemap()
{
    for (int16& entry : objrec::s_boneSetRemap)
        entry = -1;
    objrec::s_remapFilled = false;
    objrec::s_animInfoBoneSetCount = 0;
}
} // namespace kiv
