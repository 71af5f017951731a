#pragma once
// Skeleton calculation: segment world matrices to skinning matrices (the
// segment's rotation, translated by its absolute bind pivot negated), either
// in place during a draw or as the job "CalcSkeletonJob" on the job workers.
// Both run the same function, so they give the same matrices.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
class Job;
struct RenderMatrixState;

// The 32-byte input of one skeleton job, filled per frame by PrepareDraw.
struct alignas(16) SkeletonJobInput
{
    const Matrix* m_pCurrMatrices;
    const Matrix* m_pPrevMatrices; // or null
    uint32 m_numMatrices;          // bones
    const uint8* m_pSegments;      // kSegmentBytes-byte segment records
    uint32 m_numSegments;
    RenderMatrixState* m_pMatrixState;
    uint32 m_pad[2];
};
static_assert(sizeof(SkeletonJobInput) == 32, "skeleton job inputs are 32 bytes");

enum
{
    kSkeletonJobStackSize = 0x18000,
};

// Writes skinning matrices 1..numBones-1 into the state (and the previous
// set when given). Matrix 0 (the root) is the caller's. Limits: 2..256 bones
// and segments, numSegments >= numBones; outside them nothing is written
// (asserted).
void CalcSkeleton(const Matrix* currToWorld, const Matrix* prevToWorld, uint32 numBones, const uint8* segments,
                  uint32 numSegments, RenderMatrixState* state);
// Fills `job` to run CalcSkeleton on `data`; false (asserted) when the input
// breaks the limits.
bool InitCalcSkeletonJob(Job& job, SkeletonJobInput* data);
} // namespace kiv
