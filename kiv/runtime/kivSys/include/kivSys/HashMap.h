#pragma once
// kiv::HashMap<K, V>: a chained hash map (see HashTable.h for growth and
// bucket rules). insert always adds a node, even for a key already present: a
// map that must keep keys unique looks the key up first.
//
// Constructed with (tag, growable, capacity): the initialiser runs at once with
// ClosestPrime(capacity) buckets (17 by default; 0 allocates on first insert).

#include "kivSys/HashContainer.h"

namespace kiv
{
template <class K, class V>
struct HashMapNode : HashNodeBase
{
    template <class... Args>
    HashMapNode(const K& key, Args&&... args) : m_key(key), m_value(std::forward<Args>(args)...)
    {
    }
    K m_key;
    V m_value;
};

template <class K, class V, class Traits = HashTraits<K>>
class HashMap : public HashContainer<HashMapNode<K, V>, K, Traits>
{
    typedef HashMapNode<K, V> Node;
    typedef HashContainer<Node, K, Traits> Base;
    typedef typename Base::template IteratorBase<Node> IterBase;

public:
    typedef K key_type;
    typedef V mapped_type;

    class iterator : public IterBase
    {
    public:
        iterator() {}
        iterator(const IterBase& b) : IterBase(b) {}
        const K& key() const { return this->GetNode()->m_key; }
        V& value() const { return this->GetNode()->m_value; }
        Node& operator*() const { return *this->GetNode(); }
        Node* operator->() const { return this->GetNode(); }
        iterator& operator++()
        {
            IterBase::operator++();
            return *this;
        }
    };
    typedef iterator const_iterator;

    explicit HashMap(uint32 tag = kMemTagContainerHashMap, bool growable = true, uint32 capacity = 17)
        : Base(tag, growable, capacity)
    {
    }
    HashMap(const HashMap& other) : Base(other) {}
    HashMap& operator=(const HashMap& other)
    {
        Base::operator=(other);
        return *this;
    }

    // Adds (key, value); returns its position, or end() when it could not be stored.
    iterator insert(const K& key, const V& value)
    {
        Node* node = this->InsertNode(key, value);
        return node ? At(key, node) : end();
    }
    // The newest element with an equal key, or end().
    iterator find(const K& key) const { return IterBase(this, this->FindPos(key)); }
    // The value of the newest element with an equal key, or null.
    V* FindValue(const K& key) const
    {
        Node* n = static_cast<Node*>(this->FindPos(key).m_node);
        return n ? &n->m_value : nullptr;
    }
    // Erases the element at it (asserts it is not end()); returns the next
    // position, or end() when it was not in this map.
    iterator erase(const_iterator it) { return IterBase(this, this->ErasePos(it.GetPosition())); }

    iterator begin() const { return IterBase(this, this->First()); }
    iterator end() const { return IterBase(); }

private:
    iterator At(const K& key, Node* node) const
    {
        typename Base::Position pos = {this->BucketOf(Traits::Hash(key)), node};
        return IterBase(this, pos);
    }
};
} // namespace kiv
