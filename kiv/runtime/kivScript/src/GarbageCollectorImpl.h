#pragma once
// The collector's only implementation (private to the module).

#include "kivScript/GarbageCollector.h"

namespace kiv
{
class GarbageCollectorImpl : public GarbageCollector
{
public:
    GarbageCollectorImpl();
    ~GarbageCollectorImpl() override;

    void Collect() override;
    void CollectUntilStable() override;
    void StartCollection() override;
    void Step(uint32 units) override;
    void DestroyObject(GCObject* object) override;
    uint32 NumObjects() const override { return m_allocated; }
    void DumpNodes() const override;
    bool Close() override;
    void AllocateNode(GCObject* object, bool mark) override;
    uint32 GetNodeCount() const override { return m_count; }
    bool CheckFreeList() const override;

    // Pushes a marked node; sets the overflow flag when the stack is full.
    void PushMark(uint32 node);

private:
    bool IsFree(uint32 index) const { return index != 0 && index < m_count && !m_nodes[index].IsAllocated(); }
    // First index past the free run that `index` (free) lies in.
    uint32 RunEnd(uint32 index) const;
    // Inserts the allocated node `index` into the free list. `before` is a free
    // node below it with no free run between (0: search from the head).
    // Returns the first free node of the run `index` now belongs to, as far as
    // known (exact when `before` is exact or 0).
    uint32 FreeNode(uint32 index, uint32 before);
    bool Grow();
    void Publish();
    // Work steps; each answers the units done.
    uint32 MarkStep(uint32 units);
    uint32 FinalizeScan(uint32 units);
    uint32 SweepStep(uint32 units);
    void VisitChildren(uint32 index);
    void RunToIdle();

    Node* m_nodes;
    uint32 m_count;
    uint32 m_free;
    uint32 m_sweepRun; // a free node of the last free run the sweep passed (0: none)
    uint32 m_allocated;
    uint32 m_cursor;
    bool m_allocatedFlag; // a node was allocated since the collection started
    bool m_remarkNodes;
    bool m_finalizeScan;
    uint32 m_markStack[MARK_STACK_SIZE];
};

inline GarbageCollectorImpl* GetCollectorImpl()
{
    return static_cast<GarbageCollectorImpl*>(GarbageCollector::s_instance);
}
} // namespace kiv
