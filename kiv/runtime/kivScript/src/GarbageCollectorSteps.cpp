// The collector's three work steps: marking, the finalisation scan and the sweep.
#include "GarbageCollectorImpl.h"

#include "kivScript/GCObject.h"

namespace kiv
{
void GarbageCollectorImpl::VisitChildren(uint32 index)
{
    // MarkChildren may allocate and grow the table: no node reference is held.
    if ((m_nodes[index].m_flags & Node::kHasChildren) == 0)
        return;
    if (GCObject* object = m_nodes[index].m_object)
        object->MarkChildren();
}

uint32 GarbageCollectorImpl::MarkStep(uint32 units)
{
    uint32 done = 0;
    while (done < units)
    {
        uint32 index = 0;
        if (s_markStackTop < MARK_STACK_SIZE)
        {
            index = m_markStack[s_markStackTop++];
            if (index >= m_count || !m_nodes[index].IsAllocated())
                continue; // destroyed since it was pushed
        }
        else
        {
            // Next root (or, while remarking, next marked node). Skipping free
            // runs and unmarked nodes without roots costs nothing.
            while (m_cursor < m_count)
            {
                const uint32 c = m_cursor;
                if (IsFree(c))
                {
                    m_cursor = RunEnd(c);
                    continue;
                }
                ++m_cursor;
                Node& node = m_nodes[c];
                if ((node.m_flags & Node::kMark) != 0)
                {
                    if (m_remarkNodes)
                    {
                        index = c;
                        break;
                    }
                    continue;
                }
                if (node.GetRootCount() > 0)
                {
                    node.m_flags |= Node::kMark;
                    if (node.m_object)
                        node.m_object->m_data.mark = 1;
                    index = c;
                    break;
                }
            }
            if (index == 0)
            {
                m_cursor = 1;
                m_finalizeScan = true;
                return done;
            }
        }
        VisitChildren(index);
        ++done;
    }
    return done;
}

uint32 GarbageCollectorImpl::FinalizeScan(uint32 units)
{
    uint32 done = 0;
    while (done < units)
    {
        if (s_markStackOverflowed)
        {
            // Children of nodes marked while the stack was full were never
            // visited: start marking over from every marked node.
            s_markStackOverflowed = false;
            m_finalizeScan = false;
            m_remarkNodes = true;
            m_cursor = 1;
            return done;
        }
        if (s_markStackTop < MARK_STACK_SIZE)
        {
            // A finaliser marked something: finish marking it first.
            const uint32 index = m_markStack[s_markStackTop++];
            if (index < m_count && m_nodes[index].IsAllocated())
            {
                VisitChildren(index);
                ++done;
            }
            continue;
        }
        if (m_cursor >= m_count)
        {
            m_remarkNodes = false;
            m_finalizeScan = false;
            m_cursor = 1;
            m_sweepRun = 0;
            s_phase = SWEEP;
            return done;
        }
        const uint32 c = m_cursor;
        if (IsFree(c))
        {
            m_cursor = RunEnd(c);
            continue;
        }
        ++m_cursor;
        Node& node = m_nodes[c];
        if ((node.m_flags & Node::kMark) != 0)
            continue;
        node.m_flags |= Node::kGarbage;
        if ((node.m_flags & Node::kNeedsFinalize) != 0 && node.m_object)
            node.m_object->Finalize();
        ++done;
    }
    return done;
}

uint32 GarbageCollectorImpl::SweepStep(uint32 units)
{
    uint32 done = 0;
    while (done < units && m_cursor < m_count)
    {
        const uint32 c = m_cursor;
        ++done;
        if (IsFree(c))
        {
            if (c > m_sweepRun)
                m_sweepRun = c;
            m_cursor = RunEnd(c);
            continue;
        }
        Node& node = m_nodes[c];
        if ((node.m_flags & Node::kMark) != 0)
        {
            // A survivor (a finaliser may have revived an object flagged garbage).
            node.m_flags &= ~(Node::kMark | Node::kGarbage);
            if (node.m_object)
                node.m_object->m_data.mark = 0;
            ++m_cursor;
            continue;
        }
        GCObject* object = node.m_object;
        if (node.GetHandleCount() > 0)
        {
            // Handles keep the node (empty, flagged garbage) until they go.
            node.m_object = nullptr;
            node.m_flags |= Node::kGarbage;
            ++m_cursor;
        }
        else
        {
            m_sweepRun = FreeNode(c, m_sweepRun);
            --m_allocated;
            m_cursor = RunEnd(c);
        }
        if (object)
            delete object;
    }
    if (m_cursor >= m_count)
    {
        s_phase = IDLE;
        if (s_rootRemoved)
        {
            // An object reached only through a root removed during this
            // collection may have been marked before the root went.
            s_rootRemoved = false;
            StartCollection();
        }
    }
    return done;
}
} // namespace kiv
