// The worker side of the skeleton job: the caches are taken in the order the
// set-up added them, so a job without a second matrix set finds the segments
// in the second slot and gives the same matrices as the main thread; buffers
// the job system cannot cache (not 16-byte aligned) are read in place.

#include "kivObjects/SkeletonCalc.h"

#include "kivObjects/Object.h"

#include "kivMulticore/Job.h"
#include "kivRender/RenderModelInstance.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
void FillSegments(uint8* segments, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
    {
        uint8* seg = segments + i * objdata::kSegmentBytes;
        const float pivot[4] = {float(i), 0.5f * float(i), 1.0f, 0.0f};
        std::memcpy(seg + objdata::kSegPivot, pivot, sizeof(pivot));
        const int32 parent = int32(i) - 1;
        std::memcpy(seg + objdata::kSegParent, &parent, sizeof(parent));
    }
}

TEST(SkeletonJob, CachesInAddedOrderGiveTheMainThreadMatrices)
{
    enum : uint32
    {
        kBones = 5
    };
    alignas(16) Matrix curr[kBones];
    alignas(16) Matrix prev[kBones];
    alignas(16) uint8 segmentStore[kBones * objdata::kSegmentBytes + 16] = {};
    FillSegments(segmentStore, kBones);
    FillSegments(segmentStore + 4, kBones);
    for (uint32 i = 0; i < kBones; ++i)
    {
        curr[i].Row(3) = Vector3(float(i), 2.0f, 3.0f, 1.0f);
        prev[i].Row(3) = Vector3(float(i), 1.0f, 0.0f, 1.0f);
    }
    struct Case
    {
        bool withPrevious;
        uint32 segmentOffset;
        uint32 caches;
    } const kCases[] = {{false, 0, 2}, {true, 0, 3}, {true, 4, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.withPrevious);
        SCOPED_TRACE(c.segmentOffset);
        const uint8* segments = segmentStore + c.segmentOffset;
        RenderMatrixState* direct = RenderMatrixState::Create(kBones);
        RenderMatrixState* jobbed = RenderMatrixState::Create(kBones);
        CalcSkeleton(curr, c.withPrevious ? prev : nullptr, kBones, segments, kBones, direct);
        alignas(16) SkeletonJobInput in = {curr, c.withPrevious ? prev : nullptr, kBones, segments, kBones, jobbed,
                                           {0, 0}};
        Job job;
        ASSERT_TRUE(InitCalcSkeletonJob(job, &in));
        EXPECT_EQ(job.m_cacheCount, c.caches);
        if (c.caches)
        {
            EXPECT_EQ(job.m_cacheSources[c.caches - 1].m_buffer, static_cast<const void*>(segments));
        }
        job.m_entry(&job);
        ASSERT_EQ(jobbed->m_numBones, direct->m_numBones);
        EXPECT_EQ(jobbed->m_hasPrevious, c.withPrevious);
        for (uint32 b = 1; b < kBones; ++b)
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                {
                    EXPECT_EQ(jobbed->m_current[b].Get(r, k), direct->m_current[b].Get(r, k));
                    if (c.withPrevious)
                    {
                        EXPECT_EQ(jobbed->m_previous[b].Get(r, k), direct->m_previous[b].Get(r, k));
                    }
                }
        RenderMatrixState::Destroy(direct);
        RenderMatrixState::Destroy(jobbed);
    }
}
} // namespace
} // namespace kiv
