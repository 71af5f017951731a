#include "kivObjects/SkeletonCalc.h"

#include "kivObjects/Object.h"

#include "kivMulticore/Job.h"
#include "kivMulticore/JobHarness.h"
#include "kivRender/RenderModelInstance.h"
#include "kivSys/Assert.h"

#include <cstdint>

namespace kiv
{
namespace
{
bool SkeletonLimitsHold(const Matrix* curr, uint32 numBones, const uint8* segments, uint32 numSegments)
{
    return curr && segments && numSegments >= numBones && numBones >= 2 && numBones <= RenderMatrixState::kMaxBones &&
           numSegments >= 2 && numSegments <= RenderMatrixState::kMaxBones;
}

// The worker side of "CalcSkeletonJob": input 0 is the parameter record; the
// caches follow in the order the set-up added them, each only when its pointer
// in the record is set (a missing second set moves the segments up a slot).
class JobHarness_CalcSkeletonJob : public JobHarness
{
public:
    explicit JobHarness_CalcSkeletonJob(const Job& job) : JobHarness(job) {}
    void Run() override
    {
        uint32 n = 0;
        KIV_ASSERT_MSG(n < m_data.m_inputCount, "n < m_data.m_inputCount");
        if (n >= m_data.m_inputCount)
            return;
        const SkeletonJobInput* params = static_cast<const SkeletonJobInput*>(m_data.m_slots[0].m_input.m_buffer);
        const Matrix* curr = nullptr;
        const Matrix* prev = nullptr;
        const uint8* segments = nullptr;
        if (m_data.m_cacheCount == 0)
        {
            // The set-up named no caches (buffers not 16-byte aligned).
            curr = params->m_pCurrMatrices;
            prev = params->m_pPrevMatrices;
            segments = params->m_pSegments;
        }
        else
        {
            if (params->m_pCurrMatrices)
                curr = static_cast<const Matrix*>(NextCache(n));
            if (params->m_pPrevMatrices)
                prev = static_cast<const Matrix*>(NextCache(n));
            if (params->m_pSegments)
                segments = static_cast<const uint8*>(NextCache(n));
        }
        KIV_ASSERT_MSG(curr != nullptr, "pCurrMatrices != 0");
        KIV_ASSERT_MSG(segments != nullptr, "pSegments != 0");
        CalcSkeleton(curr, prev, params->m_numMatrices, segments, params->m_numSegments, params->m_pMatrixState);
    }

private:
    const void* NextCache(uint32& n) const
    {
        KIV_ASSERT_MSG(n < m_data.m_cacheCount, "n < m_data.m_cacheCount");
        if (n >= m_data.m_cacheCount)
            return nullptr;
        return m_data.m_cacheSources[n++].m_buffer;
    }
};

KIV_JOB_ENTRY(CalcSkeletonJob)

bool IsAligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// -(absolute pivot) carried through the segment's world matrix.
Matrix SkinMatrix(const Matrix& world, const Vector3& pivot)
{
    Matrix m = world;
    const Vector3& r0 = world.GetRow(0);
    const Vector3& r1 = world.GetRow(1);
    const Vector3& r2 = world.GetRow(2);
    const Vector3& r3 = world.GetRow(3);
    m.Row(3) = Vector3(r3.x - pivot.x * r0.x - pivot.y * r1.x - pivot.z * r2.x,
                       r3.y - pivot.x * r0.y - pivot.y * r1.y - pivot.z * r2.y,
                       r3.z - pivot.x * r0.z - pivot.y * r1.z - pivot.z * r2.z, r3.w);
    return m;
}
} // namespace

void CalcSkeleton(const Matrix* currToWorld, const Matrix* prevToWorld, uint32 numBones, const uint8* segments,
                  uint32 numSegments, RenderMatrixState* state)
{
    KIV_ASSERT_MSG(currToWorld != nullptr, "currToWorld != 0");
    KIV_ASSERT_MSG(numSegments >= numBones, "numSegments >= numBones");
    KIV_ASSERT_MSG(numBones >= 2 && numBones <= 256, "numBones >= 2 && numBones <= 256");
    KIV_ASSERT_MSG(numSegments >= 2 && numSegments <= 256, "numSegments >= 2 && numSegments <= 256");
    KIV_ASSERT_MSG(segments != nullptr, "pSegments != 0");
    if (!state || !SkeletonLimitsHold(currToWorld, numBones, segments, numSegments) || numBones > state->m_capacity)
        return;
    Vector3 absolute[RenderMatrixState::kMaxBones];
    const uint32 n = numSegments < numBones ? numSegments : numBones;
    absolute[0] = objdata::Read<Vector3>(segments, objdata::kSegPivot);
    for (uint32 i = 1; i < n; ++i)
    {
        const uint8* seg = segments + i * objdata::kSegmentBytes;
        const Vector3 offset = objdata::Read<Vector3>(seg, objdata::kSegPivot);
        const int32 parent = objdata::Read<int32>(seg, objdata::kSegParent);
        // Parents precede children; any other index counts as a root.
        absolute[i] = parent >= 0 && uint32(parent) < i ? offset + absolute[parent] : offset;
        state->m_current[i] = SkinMatrix(currToWorld[i], absolute[i]);
        if (prevToWorld)
            state->m_previous[i] = SkinMatrix(prevToWorld[i], absolute[i]);
    }
    for (uint32 i = n; i < numBones; ++i)
    {
        state->m_current[i] = Matrix();
        if (prevToWorld)
            state->m_previous[i] = Matrix();
    }
    state->m_numBones = numBones;
    state->m_hasPrevious = prevToWorld != nullptr;
}

bool InitCalcSkeletonJob(Job& job, SkeletonJobInput* data)
{
    job = Job();
    KIV_ASSERT_MSG(data && data->m_pCurrMatrices != nullptr, "pData->m_pCurrMatrices != 0");
    if (!data || !SkeletonLimitsHold(data->m_pCurrMatrices, data->m_numMatrices, data->m_pSegments,
                                     data->m_numSegments))
    {
        KIV_ASSERT_MSG(false, "pData->m_numSegments <= pData->m_numMatrices");
        return false;
    }
    job.AddInput(data, sizeof(SkeletonJobInput));
    // The caches the worker reads, in this order. The job system takes only
    // 16-byte aligned caches; object data does not promise that for segment
    // records, so a job whose buffers are not all aligned names none and the
    // worker reads the record's own pointers (the workers share memory).
    const bool aligned = IsAligned16(data->m_pCurrMatrices) && IsAligned16(data->m_pPrevMatrices) &&
                         IsAligned16(data->m_pSegments);
    if (aligned)
    {
        job.AddCache(data->m_pCurrMatrices, data->m_numMatrices * sizeof(Matrix));
        if (data->m_pPrevMatrices)
            job.AddCache(data->m_pPrevMatrices, data->m_numMatrices * sizeof(Matrix));
        job.AddCache(data->m_pSegments, data->m_numSegments * objdata::kSegmentBytes);
    }
    job.m_entry = &CalcSkeletonJob_Entry;
    job.m_stackSize = kSkeletonJobStackSize;
    return true;
}
} // namespace kiv
