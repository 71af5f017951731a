#pragma once
// SimpleHashMap: a map from short text keys (below 64 bytes with the
// terminator, compared exactly) to 32-bit values, with chained buckets of
// SimpleLinkedLists and a dense array of its nodes in insertion order (kept
// dense by moving the last node into a removed one's slot). Buckets by the ELF
// hash of the key's bytes taken as signed 8-bit values.
//
// Main thread only.

#include "core/object/ObjBase.h"

#include "kivSys/Array.h"

class SimpleLinkedList;
class SystemObjMgr;

class SimpleHashMapNode final : public ObjBase
{
public:
    enum
    {
        kMaxHashMapKeySize = 64,
    };
    SimpleHashMapNode() : m_value(0), m_listIndex(-1), m_bucket(nullptr) { m_key[0] = 0; }
    char m_key[kMaxHashMapKeySize];
    int m_value;
    kiv::int32 m_listIndex;
    SimpleLinkedList* m_bucket;
};

class SimpleHashMap
{
public:
    explicit SimpleHashMap(kiv::uint32 bucketCount);
    ~SimpleHashMap();
    SimpleHashMap(const SimpleHashMap&) = delete;
    SimpleHashMap& operator=(const SimpleHashMap&) = delete;

    // Replaces the value of an existing key or inserts the pair. A key of 63
    // characters or more is refused (asserted) and not inserted; so is null.
    void Set(const char* key, int value);
    // The value, or 0 when the key is absent or null.
    int Get(const char* key) const;
    // Removes the entry; 0 when the key was absent, non-zero when removed.
    int Remove(const char* key);

    // Values in insertion order (as kept dense); 0 at the end.
    int GetFirst();
    int GetNext();

    // Removes and destroys every node, last first.
    void Clear();
    // Requests the destruction of every value as an ObjBase record of
    // `objMgr`, then Clear().
    void DestroyAllValues(SystemObjMgr* objMgr);
    // Writes the keys bucket by bucket.
    void Print() const;

    kiv::uint32 GetCount() const { return m_count; }
    kiv::uint32 GetBucketCount() const { return m_bucketCount; }

    // The ELF hash of `key` (bytes as signed 8-bit values).
    static kiv::uint32 HashKey(const char* key);

private:
    SimpleHashMapNode* FindNode(const char* key) const;

    kiv::uint32 m_bucketCount;
    SimpleLinkedList* m_buckets;
    kiv::Array<SimpleHashMapNode*> m_list;
    kiv::uint32 m_count;
    kiv::uint32 m_iterator;
};
