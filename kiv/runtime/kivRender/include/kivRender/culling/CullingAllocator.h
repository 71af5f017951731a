#pragma once
// kiv::CullingAllocator: where culling geometry (planes, vertices, axes,
// intervals) gets its memory. The arrays do not store their allocator: the owning
// volume keeps one allocator for all its arrays and hands it, with a category,
// to every operation that may allocate. The same volume code therefore runs on a
// worker over a job's scratch memory and on the main thread over the heap.
//
// Categories name the user of the memory for statistics: frustum planes 1,
// frustum vertices 2, hull vertices 3, hull plane normals 4, hull intervals 5,
// hull edge directions 6; separating-axis axes 4 and interval pairs 5; temporary
// flag arrays of the hull builders -1.

#include "kivSys/Types.h"

namespace kiv
{
enum CullingCategory : int32
{
    kCullingCategoryTemporary = -1,
    kCullingCategoryFrustumPlanes = 1,
    kCullingCategoryFrustumVertices = 2,
    kCullingCategoryHullVertices = 3,
    kCullingCategoryHullNormals = 4,
    kCullingCategoryHullIntervals = 5,
    kCullingCategoryHullEdges = 6,
    kCullingCategoryAxes = 4,
    kCullingCategoryAxisIntervals = 5,
};

// A buffer and its capacity in elements; null and 0 when nothing is allocated.
struct CullingAllocation
{
    void* m_pBuffer;
    uint32 m_count;
};

class CullingAllocator
{
public:
    virtual ~CullingAllocator() {}
    // Obtains room for `count` elements of `elementSize` bytes (16-byte aligned),
    // writes the buffer and the element count it provides (at least `count`) into
    // `allocation` and returns the buffer. On failure returns null and leaves
    // `allocation` as it was. The allocator may hand back the same buffer when it
    // can grow it in place.
    virtual void* Alloc(CullingAllocation& allocation, uint32 elementSize, uint32 count, int32 category) = 0;
    // Gives back the buffer of `allocation` (its pointer and count).
    virtual void Free(const CullingAllocation& allocation, uint32 elementSize, int32 category) = 0;
};

// The pair an owner builds on the stack for each growth operation.
struct CullingAllocContext
{
    CullingAllocator* m_allocator;
    int32 m_category;
};
} // namespace kiv
