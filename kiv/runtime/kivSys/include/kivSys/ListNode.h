#pragma once
// kiv::ListNode: intrusive doubly linked nodes embedded in the caller's records.
// A list head is a node whose next is the first element; the first element's
// prev is the head and the last element's next is null. The operations never
// allocate. Not synchronised.

#include "kivSys/Types.h"

namespace kiv
{
struct ListNode
{
    ListNode* m_prev = nullptr;
    ListNode* m_next = nullptr;

    // compare(a, b) > 0 means a comes after b.
    typedef int (*CompareFn)(const ListNode* a, const ListNode* b);

    // Links `node` right after `pos`.
    static void InsertAfter(ListNode* pos, ListNode* node);
    // Links the node's neighbours to each other and clears both its links.
    static void Unlink(ListNode* node);
    // Unlinks and returns the first node; null when the list is empty.
    static ListNode* PopFront(ListNode* head);
    // The first node that no later node undercuts (the first of equal minima);
    // null for an empty list.
    static ListNode* FindMin(ListNode* head, CompareFn compare);
    static uint32 Count(const ListNode* head);
    // Repeatedly moves the minimum of the remaining nodes to the front, so the
    // list ends ordered from the greatest to the least.
    static void Sort(ListNode* head, CompareFn compare);
    static void Reverse(ListNode* head);
    // Moves every node of `otherHead`, one by one from its front, to just after
    // `pos` (so they arrive in reverse order); the other list ends empty.
    static void SpliceAfter(ListNode* pos, ListNode* otherHead);
};
} // namespace kiv
