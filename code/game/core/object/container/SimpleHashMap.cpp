#include "core/object/container/SimpleHashMap.h"

#include "core/object/container/ContainerObjMgr.h"
#include "core/object/container/SimpleLinkedList.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstdio>
#include <cstring>
#include <new>

SimpleHashMap::SimpleHashMap(kiv::uint32 bucketCount)
    : m_bucketCount(bucketCount ? bucketCount : 1), m_buckets(nullptr), m_list(GetFreelistMemTag()), m_count(0),
      m_iterator(0)
{
    void* mem = KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), sizeof(SimpleLinkedList) * m_bucketCount,
                          GetFreelistMemTag());
    KIV_ASSERT_MSG(mem, "hash map buckets");
    if (!mem)
    {
        m_bucketCount = 0;
        return;
    }
    m_buckets = static_cast<SimpleLinkedList*>(mem);
    for (kiv::uint32 i = 0; i < m_bucketCount; ++i)
        new (&m_buckets[i]) SimpleLinkedList(nullptr);
}

SimpleHashMap::~SimpleHashMap()
{
    Clear();
    if (m_buckets)
    {
        for (kiv::uint32 i = 0; i < m_bucketCount; ++i)
            m_buckets[i].~SimpleLinkedList();
        kiv::Alloc::GetDefaultAllocator()->Free(m_buckets);
    }
}

kiv::uint32 SimpleHashMap::HashKey(const char* key)
{
    kiv::uint32 h = 0;
    for (const char* p = key; *p; ++p)
    {
        h = (h << 4) + kiv::uint32(kiv::int32(kiv::int8(*p)));
        const kiv::uint32 g = h & 0xF0000000u;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

SimpleHashMapNode* SimpleHashMap::FindNode(const char* key) const
{
    if (!key || !m_buckets)
        return nullptr;
    SimpleLinkedList& bucket = m_buckets[HashKey(key) % m_bucketCount];
    SimpleLinkedListNode* end = bucket.GetTailNode();
    for (SimpleLinkedListNode* n = bucket.GetHeadNode()->m_nextNode; n != end; n = n->m_nextNode)
    {
        SimpleHashMapNode* node = static_cast<SimpleHashMapNode*>(n->m_data);
        if (std::strcmp(node->m_key, key) == 0)
            return node;
    }
    return nullptr;
}

void SimpleHashMap::Set(const char* key, int value)
{
    if (!key || !m_buckets)
        return;
    if (SimpleHashMapNode* existing = FindNode(key))
    {
        existing->m_value = value;
        return;
    }
    const size_t len = std::strlen(key);
    KIV_ASSERT_MSG(len + 1 < SimpleHashMapNode::kMaxHashMapKeySize, "len+1 < kMaxHashMapKeySize");
    if (len + 1 >= SimpleHashMapNode::kMaxHashMapKeySize)
        return;
    ObjBase* obj = ContainerObjMgr::GetInstance()->Create(ContainerObjMgr::kObjSimpleHashMapNode, "hash map node");
    SimpleHashMapNode* node = static_cast<SimpleHashMapNode*>(obj);
    if (!node)
        return;
    std::memcpy(node->m_key, key, len + 1);
    node->m_value = value;
    SimpleLinkedList& bucket = m_buckets[HashKey(key) % m_bucketCount];
    if (!bucket.PushFront(node) || !m_list.push_back(node))
    {
        bucket.Remove(node);
        ContainerObjMgr::GetInstance()->DestroyObj(node);
        return;
    }
    node->m_bucket = &bucket;
    node->m_listIndex = kiv::int32(m_list.size()) - 1;
    ++m_count;
}

int SimpleHashMap::Get(const char* key) const
{
    SimpleHashMapNode* node = FindNode(key);
    return node ? node->m_value : 0;
}

int SimpleHashMap::Remove(const char* key)
{
    SimpleHashMapNode* node = FindNode(key);
    if (!node)
        return 0;
    node->m_bucket->Remove(node);
    const kiv::int32 index = node->m_listIndex;
    KIV_ASSERT_MSG((index < kiv::int32(m_list.size())) && (index >= 0),
                   "(node->listIndex < m_list.size()) && (node->listIndex >= 0)");
    if (index >= 0 && index < kiv::int32(m_list.size()))
    {
        SimpleHashMapNode* last = m_list.back();
        m_list[kiv::uint32(index)] = last;
        last->m_listIndex = index;
        m_list.pop_back();
    }
    ContainerObjMgr::GetInstance()->DestroyObj(node);
    --m_count;
    return 1;
}

int SimpleHashMap::GetFirst()
{
    m_iterator = 0;
    return m_list.empty() ? 0 : m_list[0]->m_value;
}

int SimpleHashMap::GetNext()
{
    if (m_iterator + 1 >= m_list.size())
    {
        m_iterator = m_list.size();
        return 0;
    }
    return m_list[++m_iterator]->m_value;
}

void SimpleHashMap::Clear()
{
    while (!m_list.empty())
    {
        SimpleHashMapNode* node = m_list.back();
        m_list.pop_back();
        node->m_bucket->Remove(node);
        ContainerObjMgr::GetInstance()->DestroyObj(node);
    }
    m_count = 0;
}

void SimpleHashMap::DestroyAllValues(SystemObjMgr* objMgr)
{
    for (SimpleHashMapNode* node : m_list)
        if (objMgr && node->m_value)
            objMgr->DestroyObj(reinterpret_cast<ObjBase*>(uintptr_t(kiv::uint32(node->m_value))));
    Clear();
}

void SimpleHashMap::Print() const
{
    kiv::DebugPrintf("\n************** HM ********************\n");
    for (kiv::uint32 i = 0; i < m_bucketCount; ++i)
    {
        char line[1024];
        int pos = std::snprintf(line, sizeof(line), "Col %d: ", int(i));
        SimpleLinkedListNode* end = m_buckets[i].GetTailNode();
        for (SimpleLinkedListNode* n = m_buckets[i].GetHeadNode()->m_nextNode; n != end; n = n->m_nextNode)
        {
            if (pos >= int(sizeof(line)) - 1)
                break;
            pos += std::snprintf(line + pos, sizeof(line) - size_t(pos), "  %s ",
                                 static_cast<SimpleHashMapNode*>(n->m_data)->m_key);
        }
        kiv::DebugPrintf("%s\n", line);
    }
}
