#include "kivObjects/SkeletonCalc.h"

#include "kivObjects/Object.h"

#include "kivMulticore/Job.h"
#include "kivRender/RenderModelInstance.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
bool SkeletonLimitsHold(const Matrix* curr, uint32 numBones, const uint8* segments, uint32 numSegments)
{
    return curr && segments && numSegments >= numBones && numBones >= 2 && numBones <= RenderMatrixState::kMaxBones &&
           numSegments >= 2 && numSegments <= RenderMatrixState::kMaxBones;
}

void SkeletonJobEntry(const Job* job)
{
    SkeletonJobInput* data =
        static_cast<SkeletonJobInput*>(const_cast<void*>(job->m_slots[0].m_input.m_buffer));
    KIV_ASSERT_MSG(data->m_pCurrMatrices != nullptr, "pCurrMatrices != 0");
    KIV_ASSERT_MSG(data->m_pSegments != nullptr, "pSegments != 0");
    CalcSkeleton(data->m_pCurrMatrices, data->m_pPrevMatrices, data->m_numMatrices, data->m_pSegments,
                 data->m_numSegments, data->m_pMatrixState);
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
    job.m_entry = &SkeletonJobEntry;
    job.m_stackSize = kSkeletonJobStackSize;
    return true;
}
} // namespace kiv
