#pragma once
// The typed layer shared by kiv::HashMap and kiv::HashSet: node creation and
// destruction, lookup, erase, copying and iteration over all buckets. `Node`
// derives from HashNodeBase and has a member m_key.

#include "kivSys/HashTable.h"

#include <new>
#include <utility>

namespace kiv
{
template <class Node, class K, class Traits>
class HashContainer : public HashTable
{
public:
    // Re-initialises the buckets (see HashTable::InitBuckets); the elements stay.
    bool Init(uint32 capacity, uint32 tableSize) { return InitBuckets(capacity, tableSize, &NodeHash); }
    // Destroys every element; the bucket array stays and tableSize returns to 1.
    void clear() { FreeAllNodes(&NodeDestroy); }

protected:
    template <class NodeT>
    class IteratorBase
    {
    public:
        IteratorBase() : m_table(nullptr), m_pos{0, nullptr} {}
        IteratorBase(const HashContainer* table, Position pos) : m_table(table), m_pos(pos) {}
        NodeT* GetNode() const { return static_cast<NodeT*>(m_pos.m_node); }
        Position GetPosition() const { return m_pos; }
        IteratorBase& operator++()
        {
            KIV_ASSERT(m_pos.m_node != 0);
            if (m_table)
                m_pos = m_table->Next(m_pos);
            return *this;
        }
        bool operator==(const IteratorBase& o) const { return m_pos.m_node == o.m_pos.m_node; }
        bool operator!=(const IteratorBase& o) const { return m_pos.m_node != o.m_pos.m_node; }

    protected:
        const HashContainer* m_table;
        Position m_pos;
        friend class HashContainer;
    };

    HashContainer(uint32 tag, bool growable, uint32 capacity) : HashTable(tag, growable)
    {
        InitBuckets(capacity, capacity ? ClosestPrime(capacity) : 1, &NodeHash);
    }
    HashContainer(const HashContainer& other) : HashTable(other.GetMemTag(), other.IsGrowable()) { CopyFrom(other); }
    ~HashContainer() { clear(); }
    HashContainer& operator=(const HashContainer& other)
    {
        if (this != &other)
        {
            clear();
            CopyFrom(other);
        }
        return *this;
    }

    static uint32 NodeHash(const HashNodeBase* n) { return Traits::Hash(static_cast<const Node*>(n)->m_key); }
    static void NodeDestroy(HashNodeBase* n) { static_cast<Node*>(n)->~Node(); }

    // Links a new node built from args; null when it could not be stored.
    template <class... Args>
    Node* InsertNode(const K& key, Args&&... args)
    {
        if (!PrepareInsert(&NodeHash))
            return nullptr;
        void* mem = AllocNode(sizeof(Node));
        if (!mem)
            return nullptr;
        Node* node = new (mem) Node(key, std::forward<Args>(args)...);
        LinkNode(node, Traits::Hash(node->m_key));
        return node;
    }

    Position FindPos(const K& key) const
    {
        Position pos = {0, nullptr};
        if (GetCapacity() == 0)
            return pos;
        const uint32 b = BucketOf(Traits::Hash(key));
        for (HashNodeBase* n = BucketHead(b); n; n = n->m_next)
        {
            if (Traits::Equal(static_cast<const Node*>(n)->m_key, key))
            {
                pos.m_bucket = b;
                pos.m_node = n;
                return pos;
            }
        }
        return pos;
    }

    // Erases the node at pos; returns the next position, or end when pos is
    // not an element of this table (which then stays unchanged).
    Position ErasePos(Position pos)
    {
        HashNodeBase* node = pos.m_node;
        KIV_ASSERT(node);
        Position end = {0, nullptr};
        if (!node)
            return end;
        Position next = Next(pos);
        if (!UnlinkNode(node, NodeHash(node)))
            return end;
        NodeDestroy(node);
        FreeNode(node);
        return empty() ? end : next;
    }

private:
    void CopyFrom(const HashContainer& other)
    {
        if (!InitBuckets(other.GetCapacity(), other.GetTableSize(), &NodeHash))
            return;
        for (Position p = other.First(); p.m_node; p = other.Next(p))
        {
            void* mem = AllocNode(sizeof(Node));
            if (!mem)
                return;
            AppendNode(p.m_bucket, new (mem) Node(*static_cast<const Node*>(p.m_node)));
        }
    }
};
} // namespace kiv
