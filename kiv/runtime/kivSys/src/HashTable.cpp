#include "kivSys/HashTable.h"

#include <string.h>

namespace kiv
{
namespace
{
// Bucket counts: roughly doubling primes, each far from a power of two so that
// keys with regular low bits still spread.
const uint32 kPrimes[] = {
    1u,         7u,         17u,        37u,        67u,        97u,        193u,       389u,
    769u,       1543u,      3079u,      6151u,      12289u,     24593u,     49157u,     98317u,
    196613u,    393241u,    786433u,    1572869u,   3145739u,   6291469u,   12582917u,  25165843u,
    50331653u,  100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u,
};

HashNodeBase** AllocBuckets(uint32 count, uint32 tag)
{
    if (!KIV_VERIFY(count <= 0xFFFFFFFFu / sizeof(HashNodeBase*)))
        return nullptr;
    HashNodeBase** buckets =
        static_cast<HashNodeBase**>(KIV_CONTAINER_ALLOC(count * uint32(sizeof(HashNodeBase*)), tag));
    if (buckets)
        memset(buckets, 0, count * sizeof(HashNodeBase*));
    return buckets;
}
} // namespace

uint32 ClosestPrime(uint32 n)
{
    for (uint32 p : kPrimes)
    {
        if (p >= n)
            return p;
    }
    return kPrimes[KIV_ARRAY_COUNT(kPrimes) - 1];
}

HashTable::HashTable(uint32 tag, bool growable)
    : m_tagWord(tag), m_capacity(0), m_count(0), m_tableSize(1), m_growable(growable ? 1 : 0)
{
}

HashTable::~HashTable()
{
    // The derived table has destroyed its nodes already.
    if (m_capacity != 0)
        ContainerMem::Free(m_buckets);
}

uint32 HashTable::GetMemTag() const
{
    return m_capacity ? ContainerMem::GetBlockTag(m_buckets) : uint32(m_tagWord);
}

void HashTable::SetMemTag(uint32 tag)
{
    if (m_capacity != 0)
        ContainerMem::SetBlockTag(m_buckets, tag);
    else
        m_tagWord = tag;
}

void* HashTable::AllocNode(uint32 size)
{
    return KIV_CONTAINER_ALLOC(size, GetMemTag());
}

HashNodeBase* HashTable::DetachAll()
{
    // Old buckets are visited in order and each chain front to back; the
    // result keeps that order so re-linking is deterministic.
    HashNodeBase* head = nullptr;
    HashNodeBase** tail = &head;
    for (uint32 b = 0; b < m_capacity; ++b)
    {
        HashNodeBase* n = m_buckets[b];
        m_buckets[b] = nullptr;
        while (n)
        {
            HashNodeBase* next = n->m_next;
            n->m_next = nullptr;
            *tail = n;
            tail = &n->m_next;
            n = next;
        }
    }
    return head;
}

void HashTable::Relink(HashNodeBase* chain, HashNodeBase** buckets, uint32 tableSize, NodeHashFn hashFn)
{
    while (chain)
    {
        HashNodeBase* next = chain->m_next;
        uint32 b = hashFn(chain) % tableSize;
        chain->m_next = buckets[b];
        buckets[b] = chain;
        chain = next;
    }
}

bool HashTable::InitBuckets(uint32 capacity, uint32 tableSize, NodeHashFn hashFn)
{
    KIV_ASSERT(tableSize == 1 || ClosestPrime(tableSize) == tableSize);
    const uint32 tag = GetMemTag();
    if (capacity == 0 && m_count != 0)
        capacity = 1; // existing elements need somewhere to live
    HashNodeBase** buckets = nullptr;
    uint32 newCapacity = 0;
    if (capacity != 0)
    {
        newCapacity = ClosestPrime(capacity);
        buckets = AllocBuckets(newCapacity, tag);
        if (!buckets)
            return false;
    }
    // A table size beyond the buckets would index past the array.
    if (!KIV_VERIFY(tableSize <= newCapacity || tableSize == 1))
        tableSize = newCapacity;
    if (tableSize == 0)
        tableSize = 1;

    HashNodeBase* chain = nullptr;
    if (m_capacity != 0)
    {
        chain = DetachAll();
        ContainerMem::Free(m_buckets);
    }
    if (newCapacity != 0)
        m_buckets = buckets;
    else
        m_tagWord = tag;
    m_capacity = newCapacity;
    m_tableSize = tableSize;
    if (chain)
        Relink(chain, m_buckets, m_tableSize, hashFn);
    return true;
}

void HashTable::Rebucket(uint32 n, NodeHashFn hashFn)
{
    const uint32 p = ClosestPrime(n);
    if (p == m_tableSize && m_capacity != 0)
        return;
    if (p > m_capacity)
    {
        if (!m_growable)
            return;
        HashNodeBase** buckets = AllocBuckets(p, GetMemTag());
        if (!buckets)
            return; // keep the old array; the chains just get longer
        if (m_capacity != 0)
        {
            HashNodeBase* chain = DetachAll();
            ContainerMem::Free(m_buckets);
            Relink(chain, buckets, p, hashFn);
        }
        m_buckets = buckets;
        m_capacity = p;
        m_tableSize = p;
        return;
    }
    HashNodeBase* chain = DetachAll();
    m_tableSize = p;
    Relink(chain, m_buckets, p, hashFn);
}

bool HashTable::PrepareInsert(NodeHashFn hashFn)
{
    const uint32 n = m_count + 1;
    if (m_capacity == 0)
    {
        // No bucket array yet: a growable table makes one now.
        if (m_growable)
            Rebucket(n, hashFn);
        return KIV_VERIFY(m_capacity != 0);
    }
    if (n <= m_tableSize)
        return true;
    if (m_growable || n < m_capacity)
    {
        Rebucket(n, hashFn);
        return true;
    }
    KIV_ASSERTF(n <= 4 * m_capacity,
                "perf warning: fixed hash table bucket count is inadequate. performance will suffer. bucket "
                "count: %u, element count: %u",
                m_capacity, n);
    return true;
}

void HashTable::LinkNode(HashNodeBase* node, uint32 hash)
{
    const uint32 b = BucketOf(hash);
    node->m_next = m_buckets[b];
    m_buckets[b] = node;
    ++m_count;
}

bool HashTable::UnlinkNode(HashNodeBase* node, uint32 hash)
{
    if (m_capacity == 0 || !node)
        return false;
    for (HashNodeBase** link = &m_buckets[BucketOf(hash)]; *link; link = &(*link)->m_next)
    {
        if (*link == node)
        {
            *link = node->m_next;
            node->m_next = nullptr;
            if (--m_count == 0)
                m_tableSize = 1;
            return true;
        }
    }
    return false;
}

void HashTable::FreeAllNodes(NodeDestroyFn destroy)
{
    for (uint32 b = 0; b < m_capacity; ++b)
    {
        HashNodeBase* n = m_buckets[b];
        m_buckets[b] = nullptr;
        while (n)
        {
            HashNodeBase* next = n->m_next;
            destroy(n);
            FreeNode(n);
            n = next;
        }
    }
    m_count = 0;
    m_tableSize = 1;
}

void HashTable::AppendNode(uint32 bucket, HashNodeBase* node)
{
    HashNodeBase** link = &m_buckets[bucket];
    while (*link)
        link = &(*link)->m_next;
    node->m_next = nullptr;
    *link = node;
    ++m_count;
}

HashTable::Position HashTable::First() const
{
    Position pos = {0, nullptr};
    for (uint32 b = 0; b < m_tableSize && m_capacity != 0; ++b)
    {
        if (m_buckets[b])
        {
            pos.m_bucket = b;
            pos.m_node = m_buckets[b];
            return pos;
        }
    }
    return pos;
}

HashTable::Position HashTable::Next(Position pos) const
{
    if (!pos.m_node)
        return pos;
    if (pos.m_node->m_next)
    {
        pos.m_node = pos.m_node->m_next;
        return pos;
    }
    for (uint32 b = pos.m_bucket + 1; b < m_tableSize; ++b)
    {
        if (m_buckets[b])
        {
            pos.m_bucket = b;
            pos.m_node = m_buckets[b];
            return pos;
        }
    }
    pos.m_bucket = 0;
    pos.m_node = nullptr;
    return pos;
}
} // namespace kiv
