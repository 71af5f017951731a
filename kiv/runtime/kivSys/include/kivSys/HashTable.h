#pragma once
// kiv::HashTable: the chained hash table behind kiv::HashMap and kiv::HashSet.
//
// Fields: the bucket array (or the plain tag while the capacity is 0), the
// capacity (allocated buckets), the element count, tableSize (buckets in use:
// 1 or a prime from the list below, never more than the capacity) and the
// growable flag. A key's bucket is its hash modulo tableSize; each bucket is a
// singly linked chain, newest first. Insertion does not look for an equal key.
//
// Growth: inserting the n-th element re-buckets to ClosestPrime(n) when n
// exceeds tableSize. A growable table allocates a larger array when needed; a
// fixed table only re-links inside the array it was initialised with, and
// asserts a performance warning once n passes 4 x capacity. Not synchronised.

#include "kivSys/Assert.h"
#include "kivSys/ContainerAlloc.h"

#include <type_traits>

namespace kiv
{
// The first entry of the table's prime list that is >= n (the last one,
// 4294967291, when n is larger than all).
uint32 ClosestPrime(uint32 n);

struct HashNodeBase
{
    HashNodeBase* m_next;
};

// Hash and equality of a key type. Integral and enum keys hash to themselves
// (64-bit ones fold their halves), pointers to their address (a const char*
// key is a pointer, not a text: use DebugString keys for text); other types
// supply a member Hash() (the engine strings do) and operator==.
template <class K, class Enable = void>
struct HashTraits
{
    static uint32 Hash(const K& key) { return key.Hash(); }
    static bool Equal(const K& a, const K& b) { return a == b; }
};
template <class K>
struct HashTraits<K, typename std::enable_if<std::is_integral<K>::value || std::is_enum<K>::value>::type>
{
    static uint32 Hash(K key)
    {
        if constexpr (sizeof(K) > 4)
            return uint32(uint64(key)) ^ uint32(uint64(key) >> 32);
        else
            return uint32(key);
    }
    static bool Equal(K a, K b) { return a == b; }
};
template <class K>
struct HashTraits<K*, void>
{
    static uint32 Hash(const K* key) { return uint32(reinterpret_cast<uintptr_t>(key)); }
    static bool Equal(const K* a, const K* b) { return a == b; }
};

class HashTable
{
public:
    typedef uint32 (*NodeHashFn)(const HashNodeBase* node);
    typedef void (*NodeDestroyFn)(HashNodeBase* node);

    uint32 size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    uint32 GetCapacity() const { return m_capacity; }
    uint32 GetTableSize() const { return m_tableSize; }
    bool IsGrowable() const { return m_growable != 0; }

    uint32 GetMemTag() const;
    // Stores the tag (no array) or re-tags the bucket array; new nodes take it.
    void SetMemTag(uint32 tag);

protected:
    // Position of an element: bucket index and node (null node = end).
    struct Position
    {
        uint32 m_bucket;
        HashNodeBase* m_node;
    };

    HashTable(uint32 tag, bool growable);
    ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // The initialiser: replaces the bucket array by ClosestPrime(capacity)
    // zeroed buckets (none for capacity 0) under the table's tag and sets
    // tableSize (asserted 1 or a listed prime, clipped to the capacity).
    // Existing elements are re-linked into the new array. False when the
    // array could not be allocated (the table keeps its old array).
    bool InitBuckets(uint32 capacity, uint32 tableSize, NodeHashFn hashFn);
    // Growth check for one more element. False when the element cannot be
    // linked at all (no bucket array and none can be allocated).
    bool PrepareInsert(NodeHashFn hashFn);
    // Links a node at the head of its bucket and counts it.
    void LinkNode(HashNodeBase* node, uint32 hash);
    // Unlinks a node found in the chain of `hash`; false (nothing changes) when
    // it is not there. The count drops; at 0 tableSize returns to 1.
    bool UnlinkNode(HashNodeBase* node, uint32 hash);
    // Destroys and frees every node; tableSize returns to 1, the array stays.
    void FreeAllNodes(NodeDestroyFn destroy);
    // Appends a node at the end of a bucket's chain (copying keeps the order).
    void AppendNode(uint32 bucket, HashNodeBase* node);

    HashNodeBase* BucketHead(uint32 bucket) const { return m_capacity ? m_buckets[bucket] : nullptr; }
    uint32 BucketOf(uint32 hash) const { return hash % m_tableSize; }
    Position First() const;
    Position Next(Position pos) const;
    void* AllocNode(uint32 size);
    static void FreeNode(void* node) { ContainerMem::Free(node); }

private:
    void Rebucket(uint32 n, NodeHashFn hashFn);
    // Detaches every node into one chain in bucket order; buckets become empty.
    HashNodeBase* DetachAll();
    void Relink(HashNodeBase* chain, HashNodeBase** buckets, uint32 tableSize, NodeHashFn hashFn);

    union
    {
        HashNodeBase** m_buckets; // while m_capacity != 0
        uintptr_t m_tagWord;      // while m_capacity == 0: the plain tag
    };
    uint32 m_capacity;
    uint32 m_count;
    uint32 m_tableSize;
    uint8 m_growable;
};
} // namespace kiv
