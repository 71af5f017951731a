#include "kivSys/Cursor.h"
#include "kivSys/List.h"
#include "kivSys/ListNode.h"
#include "kivSys/SList.h"

#include "ContainerTestUtil.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv
{
namespace
{
using test::Tracked;

template <class C>
std::vector<int> Values(const C& c)
{
    std::vector<int> out;
    for (const auto& v : c)
        out.push_back(int(v));
    return out;
}

TEST(List, InsertEraseAndIterateBothWays)
{
    List<int> l;
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.begin(), l.end());
    l.push_back(2);
    l.push_back(3);
    l.push_front(1);
    List<int>::iterator it = l.begin();
    ++it;
    l.insert(it, 9); // before 2
    EXPECT_EQ((std::vector<int>{1, 9, 2, 3}), Values(l));
    EXPECT_EQ(4u, l.size());
    EXPECT_EQ(1, l.front());
    EXPECT_EQ(3, l.back());

    std::vector<int> backwards;
    for (List<int>::iterator r = l.end(); r != l.begin();)
        backwards.push_back(*--r);
    EXPECT_EQ((std::vector<int>{3, 2, 9, 1}), backwards);

    it = l.begin();
    ++it;
    it = l.erase(it);
    EXPECT_EQ(2, *it);
    l.pop_front();
    l.pop_back();
    EXPECT_EQ((std::vector<int>{2}), Values(l));
}

TEST(List, ErasingTheOnlyElementFreesTheSentinelAndKeepsTheTag)
{
    List<int> l(kMemTagContainerQueue);
    EXPECT_EQ(uint32(kMemTagContainerQueue), l.GetMemTag());
    l.push_back(1);
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerQueue), l.GetMemTag());
    }
    EXPECT_EQ(l.end(), l.erase(l.begin()));
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(0u, l.size());
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerQueue), l.GetMemTag());
    }
    l.push_back(2); // a new sentinel under the same tag
    EXPECT_EQ(2, l.front());
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerQueue), l.GetMemTag());
    }
    l.SetMemTag(kMemTagContainerStack);
    l.push_back(3);
    l.pop_front();
    l.pop_front();
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerStack), l.GetMemTag()) << "a re-tagged sentinel passes its tag on";
    }
}

TEST(List, CopyAndElementLifetime)
{
    {
        List<Tracked> a;
        for (int i = 0; i < 4; ++i)
            a.push_back(Tracked(i));
        List<Tracked> b(a);
        b.front().m_value = 50;
        EXPECT_EQ(0, a.front().m_value);
        List<Tracked> c;
        c.push_back(Tracked(7));
        c = b;
        EXPECT_EQ(50, c.front().m_value);
        EXPECT_EQ(4u, c.size());
        EXPECT_EQ(12, Tracked::s_live);
        c.clear();
        EXPECT_TRUE(c.empty());
    }
    EXPECT_EQ(0, Tracked::s_live);
}

TEST(List, EraseOnAnEmptyListIsRefused)
{
    List<int> l;
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(l.end(), l.erase(l.begin()));
    EXPECT_TRUE(l.empty());
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
}

TEST(SList, PushFrontIteratesNewestFirst)
{
    SList<int> l;
    EXPECT_EQ(l.begin(), l.end()) << "an empty list iterates nothing";
    for (int v : l)
        ADD_FAILURE() << v;
    l.push_front(1);
    l.push_front(2);
    l.push_front(3);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), Values(l));
    EXPECT_EQ(3u, l.size());
    EXPECT_EQ(3, l.front());
}

TEST(SList, EraseAfterUnlinksTheNodeTheLinkPointsAt)
{
    struct Case
    {
        const char* name;
        int steps; // links to walk before erasing
        std::vector<int> expected;
    } cases[] = {
        {"head", 0, {2, 1}},
        {"middle", 1, {3, 1}},
        {"last", 2, {3, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SList<int> l;
        for (int v : {1, 2, 3})
            l.push_front(v);
        SList<int>::iterator it = l.begin();
        for (int i = 0; i < c.steps; ++i)
            ++it;
        l.erase_after(it);
        EXPECT_EQ(c.expected, Values(l));
    }

    SList<int> l(kMemTagContainerStack);
    l.push_front(1);
    EXPECT_EQ(l.end(), l.erase_after(l.begin()));
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.begin(), l.end());
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerStack), l.GetMemTag());
    }

    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(l.end(), l.erase_after(l.begin()));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("oldNode"));
#endif
}

TEST(SList, CopyKeepsOrder)
{
    {
        SList<Tracked> a;
        for (int i = 0; i < 3; ++i)
            a.push_front(Tracked(i));
        SList<Tracked> b(a);
        std::vector<int> av, bv;
        for (const Tracked& t : a)
            av.push_back(t.m_value);
        for (const Tracked& t : b)
            bv.push_back(t.m_value);
        EXPECT_EQ(av, bv);
        b.clear();
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(3, Tracked::s_live);
    }
    EXPECT_EQ(0, Tracked::s_live);
}

TEST(Cursor, WalksAContainerAndRefusesToPassTheEnd)
{
    List<int> l;
    for (int v : {4, 5})
        l.push_back(v);
    std::vector<int> seen;
    Cursor<List<int>::iterator> c(l);
    for (; !c.AtEnd(); c.Advance())
        seen.push_back(*c);
    EXPECT_EQ((std::vector<int>{4, 5}), seen);
    test::ScopedAssertRecorder asserts;
    c.Advance();
    EXPECT_TRUE(c.AtEnd());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_it != m_end"));
#endif
}

struct Item
{
    ListNode m_link; // first member: a node pointer is the item pointer
    int m_key;
};

int CompareItems(const ListNode* a, const ListNode* b)
{
    return reinterpret_cast<const Item*>(a)->m_key - reinterpret_cast<const Item*>(b)->m_key;
}

std::vector<int> Keys(const ListNode& head)
{
    std::vector<int> out;
    const ListNode* prev = &head;
    for (const ListNode* n = head.m_next; n; n = n->m_next)
    {
        EXPECT_EQ(prev, n->m_prev) << "back links stay consistent";
        out.push_back(reinterpret_cast<const Item*>(n)->m_key);
        prev = n;
    }
    return out;
}

TEST(ListNode, IntrusiveOperations)
{
    Item items[5] = {{{}, 3}, {{}, 1}, {{}, 4}, {{}, 1}, {{}, 5}};
    ListNode head;
    ListNode* pos = &head;
    for (Item& it : items)
    {
        ListNode::InsertAfter(pos, &it.m_link);
        pos = &it.m_link;
    }
    EXPECT_EQ((std::vector<int>{3, 1, 4, 1, 5}), Keys(head));
    EXPECT_EQ(5u, ListNode::Count(&head));
    EXPECT_EQ(&items[1].m_link, ListNode::FindMin(&head, CompareItems)) << "first of equal minima";

    ListNode::Sort(&head, CompareItems);
    EXPECT_EQ((std::vector<int>{5, 4, 3, 1, 1}), Keys(head)) << "greatest to least";
    ListNode::Reverse(&head);
    EXPECT_EQ((std::vector<int>{1, 1, 3, 4, 5}), Keys(head));

    ListNode* first = ListNode::PopFront(&head);
    EXPECT_EQ(nullptr, first->m_next);
    EXPECT_EQ(nullptr, first->m_prev);
    ListNode::Unlink(&items[2].m_link); // the 4
    EXPECT_EQ((std::vector<int>{1, 3, 5}), Keys(head));

    ListNode other;
    ListNode::InsertAfter(&other, &items[2].m_link);
    ListNode::InsertAfter(&items[2].m_link, first);
    EXPECT_EQ((std::vector<int>{4, 1}), Keys(other));
    ListNode::SpliceAfter(&head, &other);
    EXPECT_EQ((std::vector<int>{1, 4, 1, 3, 5}), Keys(head)) << "spliced nodes arrive reversed";
    EXPECT_EQ(nullptr, other.m_next);
    EXPECT_EQ(nullptr, ListNode::PopFront(&other));
    EXPECT_EQ(nullptr, ListNode::FindMin(&other, CompareItems));
}
} // namespace
} // namespace kiv
