#pragma once
// kiv::HashSet<K>: a chained hash set (see HashTable.h for growth and bucket
// rules). insert always adds a node: a set that must stay unique looks the key
// up first.
//
// Constructed with (tag, growable, capacity): the initialiser runs at once with
// ClosestPrime(capacity) buckets (17 by default; 0 allocates on first insert).

#include "kivSys/HashContainer.h"

namespace kiv
{
template <class K>
struct HashSetNode : HashNodeBase
{
    explicit HashSetNode(const K& key) : m_key(key) {}
    K m_key;
};

template <class K, class Traits = HashTraits<K>>
class HashSet : public HashContainer<HashSetNode<K>, K, Traits>
{
    typedef HashSetNode<K> Node;
    typedef HashContainer<Node, K, Traits> Base;
    typedef typename Base::template IteratorBase<Node> IterBase;

public:
    typedef K key_type;

    class iterator : public IterBase
    {
    public:
        iterator() {}
        iterator(const IterBase& b) : IterBase(b) {}
        const K& operator*() const { return this->GetNode()->m_key; }
        const K* operator->() const { return &this->GetNode()->m_key; }
        iterator& operator++()
        {
            IterBase::operator++();
            return *this;
        }
    };
    typedef iterator const_iterator;

    explicit HashSet(uint32 tag = kMemTagContainerHashSet, bool growable = true, uint32 capacity = 17)
        : Base(tag, growable, capacity)
    {
    }
    HashSet(const HashSet& other) : Base(other) {}
    HashSet& operator=(const HashSet& other)
    {
        Base::operator=(other);
        return *this;
    }

    // Adds key; returns its position, or end() when it could not be stored.
    iterator insert(const K& key)
    {
        Node* node = this->InsertNode(key);
        if (!node)
            return end();
        typename Base::Position pos = {this->BucketOf(Traits::Hash(key)), node};
        return IterBase(this, pos);
    }
    iterator find(const K& key) const { return IterBase(this, this->FindPos(key)); }
    bool contains(const K& key) const { return this->FindPos(key).m_node != nullptr; }
    // Erases the element at it (asserts it is not end()); returns the next
    // position, or end() when it was not in this set.
    iterator erase(const_iterator it) { return IterBase(this, this->ErasePos(it.GetPosition())); }

    iterator begin() const { return IterBase(this, this->First()); }
    iterator end() const { return IterBase(); }
};
} // namespace kiv
