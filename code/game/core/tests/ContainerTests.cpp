#include "core/object/ObjMgr.h"
#include "core/object/container/ContainerObjMgr.h"
#include "core/object/container/SimpleHashMap.h"
#include "core/object/container/SimpleLinkedList.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ContainerTest : public ::testing::Test
{
protected:
    void TearDown() override { ContainerObjMgr::Destroy(); }
};

void* ListData(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

bool ListLess(void* newData, void* elementData)
{
    return intptr_t(newData) < intptr_t(elementData);
}

TEST_F(ContainerTest, ListOrderAndRemoval)
{
    SimpleLinkedList list(&ListLess);
    for (intptr_t v : {5, 1, 3, 3, 9})
        list.InsertSorted(ListData(v));
    std::string order;
    for (void* d = list.GetFirst(); d; d = list.GetNext())
        order += std::to_string(intptr_t(d));
    EXPECT_EQ("13359", order);

    list.RemoveAll(ListData(3));
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ(nullptr, list.Find(ListData(3)));
    EXPECT_EQ(ListData(9), list.PopBack());
    list.Remove(ListData(1));
    EXPECT_EQ(1, list.GetCount());
    SimpleLinkedListNode* marked = list.MarkRemoved(ListData(5));
    EXPECT_EQ(ListData(-1), marked->m_data);
    EXPECT_EQ(1, list.GetCount());
}

TEST_F(ContainerTest, ListEdgeCases)
{
    SimpleLinkedList list;
    // PopBack on an empty list returns 0 and changes nothing.
    EXPECT_EQ(nullptr, list.PopBack());
    EXPECT_EQ(0, list.GetCount());
    // RemoveAll on a list whose every node holds the data empties it.
    for (int i = 0; i < 4; ++i)
        list.PushBack(ListData(2));
    list.PushFront(ListData(2));
    list.RemoveAll(ListData(2));
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(nullptr, list.GetFirst());
    // Nodes are pooled records released at the next container update.
    list.PushBack(ListData(4));
    list.Clear();
    ContainerObjMgr::GetInstance()->Update();
    EXPECT_EQ(0, ContainerObjMgr::GetInstance()->GetPool(ContainerObjMgr::kObjSimpleLinkedListNode)->GetCount());
}

TEST_F(ContainerTest, HashMapKeysAndDenseOrder)
{
    SimpleHashMap map(7);
    map.Set("alpha", 1);
    map.Set("beta", 2);
    map.Set("gamma", 3);
    map.Set("beta", 20);
    EXPECT_EQ(3u, map.GetCount());
    EXPECT_EQ(20, map.Get("beta"));
    EXPECT_EQ(0, map.Get("Beta")); // case-sensitive
    EXPECT_EQ(0, map.Get(nullptr));
    EXPECT_EQ(1, map.Remove("alpha"));
    EXPECT_EQ(0, map.Remove("alpha"));
    // The last node took the removed one's slot.
    std::string values;
    for (int v = map.GetFirst(); v; v = map.GetNext())
        values += std::to_string(v) + ",";
    EXPECT_EQ("3,20,", values);
}

TEST_F(ContainerTest, HashMapKeyLengthLimit)
{
    SimpleHashMap map(3);
    const std::string ok(62, 'k');
    const std::string tooLong(63, 'k');
    map.Set(ok.c_str(), 5);
    EXPECT_EQ(5, map.Get(ok.c_str()));
    {
        kiv::test::ScopedAssertRecorder asserts;
        map.Set(tooLong.c_str(), 6);
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("len+1 < kMaxHashMapKeySize"));
#endif
    }
    EXPECT_EQ(0, map.Get(tooLong.c_str()));
    EXPECT_EQ(1u, map.GetCount());
}

TEST_F(ContainerTest, HashMapElfHash)
{
    // h = (h << 4) + byte, folding the top nibble; bytes are signed.
    EXPECT_EQ(0u, SimpleHashMap::HashKey(""));
    EXPECT_EQ(0x61u, SimpleHashMap::HashKey("a"));
    EXPECT_EQ((0x61u << 4) + 0x62u, SimpleHashMap::HashKey("ab"));
    const char high[] = {char(0xE9), 0};
    EXPECT_EQ(0x0FFFFF19u, SimpleHashMap::HashKey(high));
}
} // namespace
