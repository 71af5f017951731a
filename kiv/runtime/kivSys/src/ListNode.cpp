#include "kivSys/ListNode.h"

namespace kiv
{
void ListNode::InsertAfter(ListNode* pos, ListNode* node)
{
    node->m_prev = pos;
    node->m_next = pos->m_next;
    if (pos->m_next)
        pos->m_next->m_prev = node;
    pos->m_next = node;
}

void ListNode::Unlink(ListNode* node)
{
    if (node->m_prev)
        node->m_prev->m_next = node->m_next;
    if (node->m_next)
        node->m_next->m_prev = node->m_prev;
    node->m_prev = nullptr;
    node->m_next = nullptr;
}

ListNode* ListNode::PopFront(ListNode* head)
{
    ListNode* first = head->m_next;
    if (first)
        Unlink(first);
    return first;
}

ListNode* ListNode::FindMin(ListNode* head, CompareFn compare)
{
    ListNode* best = head->m_next;
    if (!best)
        return nullptr;
    for (ListNode* n = best->m_next; n; n = n->m_next)
    {
        if (compare(best, n) > 0)
            best = n;
    }
    return best;
}

uint32 ListNode::Count(const ListNode* head)
{
    uint32 count = 0;
    for (const ListNode* n = head->m_next; n; n = n->m_next)
        ++count;
    return count;
}

void ListNode::Sort(ListNode* head, CompareFn compare)
{
    // Selection into the front: each minimum pushed to the front ends behind
    // the ones chosen after it. Quadratic, for the short lists it serves.
    ListNode remaining;
    remaining.m_next = head->m_next;
    if (remaining.m_next)
        remaining.m_next->m_prev = &remaining;
    head->m_next = nullptr;
    while (ListNode* min = FindMin(&remaining, compare))
    {
        Unlink(min);
        InsertAfter(head, min);
    }
}

void ListNode::Reverse(ListNode* head)
{
    ListNode* n = head->m_next;
    head->m_next = nullptr;
    while (n)
    {
        ListNode* next = n->m_next;
        n->m_next = head->m_next;
        n->m_prev = head;
        if (head->m_next)
            head->m_next->m_prev = n;
        head->m_next = n;
        n = next;
    }
}

void ListNode::SpliceAfter(ListNode* pos, ListNode* otherHead)
{
    while (ListNode* n = PopFront(otherHead))
        InsertAfter(pos, n);
}
} // namespace kiv
