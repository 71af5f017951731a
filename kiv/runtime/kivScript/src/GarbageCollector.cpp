#include "GarbageCollectorImpl.h"

#include "kivScript/GCObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <stdlib.h>
#include <string.h>

namespace kiv
{
GarbageCollector* GarbageCollector::s_instance = nullptr;
GarbageCollector::Node* GarbageCollector::s_nodes = nullptr;
GarbageCollector::Phase GarbageCollector::s_phase = GarbageCollector::IDLE;
uint32 GarbageCollector::s_markStackTop = GarbageCollector::MARK_STACK_SIZE;
bool GarbageCollector::s_markStackOverflowed = false;
bool GarbageCollector::s_rootRemoved = false;
uint32 GarbageCollector::s_serial = 0;
uint32 GarbageCollector::s_breakSerial = 0xFFFFFFFFu;

void GarbageCollector::Init()
{
    KIV_ASSERT(s_instance == 0);
    if (s_instance)
        return;
    s_instance = KIV_NEW(GarbageCollectorImpl, ScriptMemTags::Script());
}

void GarbageCollector::Shutdown()
{
    KIV_ASSERT(s_instance != 0);
    if (!s_instance)
        return;
    if (s_instance->Close())
    {
        GarbageCollector* collector = s_instance;
        s_instance = nullptr;
        KIV_DELETE(collector);
    }
}

void GarbageCollector::UpdateFrame(bool fullCollection)
{
    if (fullCollection)
    {
        Collect();
        return;
    }
    StartCollection();
    Step(GetFrameUnits(NumObjects()));
}

GarbageCollectorImpl::GarbageCollectorImpl()
    : m_nodes(nullptr), m_count(0), m_free(0), m_sweepRun(0), m_allocated(0), m_cursor(1), m_allocatedFlag(false),
      m_remarkNodes(false), m_finalizeScan(false)
{
    s_phase = IDLE;
    s_markStackTop = MARK_STACK_SIZE;
    s_markStackOverflowed = false;
    s_rootRemoved = false;
    Grow();
}

GarbageCollectorImpl::~GarbageCollectorImpl()
{
    if (m_nodes)
        Alloc::GetDefaultAllocator()->Free(m_nodes);
    m_nodes = nullptr;
    s_nodes = nullptr;
    s_phase = IDLE;
}

void GarbageCollectorImpl::Publish()
{
    s_nodes = m_nodes;
}

bool GarbageCollectorImpl::Grow()
{
    KIV_ASSERT(m_free == 0);
    const uint32 oldCount = m_count;
    const uint32 newCount = oldCount ? oldCount + kNodeGrowth : kInitialNodeCount;
    Node* table = static_cast<Node*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), newCount * sizeof(Node), ScriptMemTags::Script()));
    if (!table)
    {
        // Without nodes no collected object can be made and nothing can go on.
        KIV_ASSERT_MSG(false, "GarbageCollector: out of memory for the node table");
        DebugPrintf("GarbageCollector: out of memory growing the node table to %u nodes", newCount);
        exit(1);
    }
    uint32 first = oldCount;
    if (oldCount)
    {
        memcpy(table, m_nodes, oldCount * sizeof(Node));
    }
    else
    {
        // Node 0 means "no node": it is never handed out.
        table[0].m_flags = Node::kAllocated;
        table[0].m_object = nullptr;
        table[0].m_serial = 0;
        first = 1;
    }
    for (uint32 i = first; i < newCount; ++i)
    {
        table[i].m_flags = (i + 1 < newCount ? i + 1 : 0) << 1;
        table[i].m_skip = newCount;
        table[i].m_serial = 0;
    }
    m_free = first;
    if (m_nodes)
        Alloc::GetDefaultAllocator()->Free(m_nodes);
    m_nodes = table;
    m_count = newCount;
    Publish();
    return true;
}

uint32 GarbageCollectorImpl::RunEnd(uint32 index) const
{
    uint32 end = index;
    while (IsFree(end))
        end = m_nodes[end].m_skip;
    return end;
}

uint32 GarbageCollectorImpl::FreeNode(uint32 index, uint32 before)
{
    // Find the last free node below `index`; every free node between it and
    // `index` would break the sorted order.
    uint32 prev = 0;
    uint32 prevRun = 0;
    if (before && IsFree(before) && before < index)
    {
        prevRun = before;
        prev = RunEnd(before) - 1;
    }
    else
    {
        for (uint32 run = m_free; run && run < index;)
        {
            prevRun = run;
            prev = RunEnd(run) - 1;
            run = m_nodes[prev].GetNextFree();
        }
    }
    const uint32 next = prev ? m_nodes[prev].GetNextFree() : m_free;
    Node& node = m_nodes[index];
    node.m_flags = next << 1;
    node.m_skip = next == index + 1 ? m_nodes[next].m_skip : index + 1;
    if (prev)
        m_nodes[prev].m_flags = index << 1;
    else
        m_free = index;
    if (prev && prev + 1 == index)
    {
        // Joined the run below: its known start now reaches past this node.
        m_nodes[prevRun].m_skip = node.m_skip;
        return prevRun;
    }
    return index;
}

void GarbageCollectorImpl::AllocateNode(GCObject* object, bool mark)
{
    if (m_free == 0)
        Grow();
    KIV_ASSERT(m_free != 0);
    const uint32 index = m_free;
    Node& node = m_nodes[index];
    const uint32 next = node.GetNextFree();
    if (next == index + 1 && node.m_skip > next)
        m_nodes[next].m_skip = node.m_skip;
    if (m_sweepRun == index)
        m_sweepRun = next == index + 1 ? next : 0;
    m_free = next;
    ++m_allocated;
    m_allocatedFlag = true;

    node.m_flags = Node::kAllocated;
    node.m_object = object;
    node.m_serial = s_serial++;
#if KIV_DEVELOPMENT
    if (node.m_serial == s_breakSerial)
        KIV_BREAKPOINT();
#endif
    object->m_data.node = index;

    bool marked = false;
    if (s_phase == MARK)
        marked = mark;
    else if (s_phase == SWEEP)
        marked = index >= m_cursor; // the sweep will reach it and unmark it
    if (marked)
        node.m_flags |= Node::kMark;
    object->m_data.mark = marked ? 1 : 0;
}

void GarbageCollectorImpl::PushMark(uint32 node)
{
    if (s_markStackTop == 0)
    {
        s_markStackOverflowed = true;
        return;
    }
    m_markStack[--s_markStackTop] = node;
}

void GarbageCollectorImpl::StartCollection()
{
    if (s_phase != IDLE)
        return;
    KIV_ASSERT(!m_remarkNodes && !s_markStackOverflowed && !s_rootRemoved && s_markStackTop == MARK_STACK_SIZE);
    s_phase = MARK;
    m_cursor = 1;
    m_finalizeScan = false;
}

void GarbageCollectorImpl::Step(uint32 units)
{
    while (units > 0 && s_phase != IDLE)
    {
        if (s_phase == MARK)
        {
            uint32 done = m_finalizeScan ? FinalizeScan(units) : MarkStep(units);
            units -= done < units ? done : units;
        }
        if (s_phase == SWEEP && units > 0)
        {
            uint32 done = SweepStep(units);
            units -= done < units ? done : units;
        }
    }
}

void GarbageCollectorImpl::RunToIdle()
{
    while (s_phase != IDLE)
        Step(0xFFFFFFFFu);
}

void GarbageCollectorImpl::Collect()
{
    bool again = s_phase != IDLE;
    StartCollection();
    m_allocatedFlag = false;
    RunToIdle();
    while (again || m_allocatedFlag)
    {
        again = false;
        m_allocatedFlag = false;
        StartCollection();
        RunToIdle();
    }
}

void GarbageCollectorImpl::CollectUntilStable()
{
    uint32 before;
    do
    {
        before = m_allocated;
        Collect();
    } while (m_allocated != 0 && m_allocated != before);
}

void GarbageCollectorImpl::DestroyObject(GCObject* object)
{
    KIV_ASSERT(object);
    if (!object)
        return;
    const uint32 index = object->m_data.node;
    object->m_data.mark = 0;
    if (index == 0 || index >= m_count)
    {
        delete object;
        return;
    }
    m_nodes[index].m_flags = (m_nodes[index].m_flags | Node::kGarbage) & ~Node::kMark;
    if ((m_nodes[index].m_flags & Node::kNeedsFinalize) != 0)
        object->Finalize();
    delete object;
    // The table may have grown meanwhile: index it afresh.
    Node& node = m_nodes[index];
    node.m_object = nullptr;
    if (node.GetHandleCount() != 0)
        return;
    uint32 runStart = FreeNode(index, 0);
    --m_allocated;
    if (s_phase == SWEEP && index < m_cursor && (m_sweepRun == 0 || m_sweepRun <= RunEnd(index)))
        m_sweepRun = runStart;
}

bool GarbageCollectorImpl::Close()
{
    if (m_allocated)
        Collect();
    if (m_allocated)
    {
        DebugPrintf("ERROR: Garbage collector cannot close.  GCObjects are still referenced:\n");
        DumpNodes();
        return false;
    }
    if (m_nodes)
        Alloc::GetDefaultAllocator()->Free(m_nodes);
    m_nodes = nullptr;
    m_count = 0;
    m_free = 0;
    m_sweepRun = 0;
    Publish();
    s_markStackTop = MARK_STACK_SIZE;
    s_markStackOverflowed = false;
    return true;
}

void GarbageCollectorImpl::DumpNodes() const
{
    static const char kLine[] = "==========================================================";
    static_assert(sizeof(kLine) == 59, "58 '=' characters");
    DebugPrintf("%s", kLine);
    DebugPrintf("GarbageCollector: %u allocated nodes\n", m_allocated);
    for (uint32 i = 1; i < m_count; ++i)
    {
        const Node& node = m_nodes[i];
        if (!node.IsAllocated())
            continue;
        const int serial = int(node.m_serial);
        const int roots = int(node.GetRootCount());
        const int handles = int(node.GetHandleCount());
        if (!node.m_object)
            DebugPrintf("Node %d - Empty:   Roots=%d, Handles=%d\n", serial, roots, handles);
        else if (node.m_flags & Node::kGarbage)
            DebugPrintf("Node %d - Garbage: Roots=%d, Handles=%d, Name=%s\n", serial, roots, handles,
                        node.m_object->GetTypeName());
        else
            DebugPrintf("Node %d - Active:  Roots=%d, Handles=%d, Name=%s\n", serial, roots, handles,
                        node.m_object->GetTypeName());
    }
    DebugPrintf("%s", kLine);
}

bool GarbageCollectorImpl::CheckFreeList() const
{
    uint32 listed = 0;
    uint32 last = 0;
    for (uint32 i = m_free; i != 0; i = m_nodes[i].GetNextFree())
    {
        if (i >= m_count || m_nodes[i].IsAllocated() || i <= last)
        {
            DebugPrintf("GarbageCollector: free list broken at node %u", i);
            return false;
        }
        last = i;
        if (++listed > m_count)
            return false;
    }
    uint32 freeCount = 0;
    uint32 allocated = 0;
    uint32 runEnd = 0; // end of the free run the walk is in
    for (uint32 i = 1; i < m_count; ++i)
    {
        const Node& node = m_nodes[i];
        if (node.IsAllocated())
        {
            ++allocated;
            continue;
        }
        ++freeCount;
        if (runEnd <= i)
        {
            runEnd = i;
            while (runEnd < m_count && !m_nodes[runEnd].IsAllocated())
                ++runEnd;
        }
        if (node.m_skip <= i || node.m_skip > runEnd)
        {
            DebugPrintf("GarbageCollector: free node %u skips to %u, its run ends at %u", i, node.m_skip, runEnd);
            return false;
        }
    }
    if (freeCount != listed || allocated != m_allocated)
    {
        DebugPrintf("GarbageCollector: %u free nodes, %u listed; %u allocated, %u counted", freeCount, listed,
                    allocated, m_allocated);
        return false;
    }
    return true;
}
} // namespace kiv
