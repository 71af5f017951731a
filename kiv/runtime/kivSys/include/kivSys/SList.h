#pragma once
// kiv::SList<T>: a singly linked list with insertion at the front. The list
// object is one word: the tag form (tag * 2 + 1) while empty, else the first
// node; the last node's next is null. Iterators hold a pointer to the link that
// points at the current node (the head word first, then each node's next), so
// erase_after(it) unlinks the node `it` is at; iteration ends at a null link.
// An empty list iterates from a shared empty link, so begin() == end().
//
// An allocation failure leaves the list unchanged. size() walks the list. Not
// synchronised.

#include "kivSys/Assert.h"
#include "kivSys/ContainerAlloc.h"

#include <new>

namespace kiv
{
template <class T>
class SList
{
    struct Node
    {
        Node* m_next;
        T m_value;
    };

public:
    typedef T value_type;

    class const_iterator
    {
    public:
        const_iterator() : m_node(EmptyLink()) {}
        explicit const_iterator(Node* const* link) : m_node(link) {}
        const T& operator*() const
        {
            KIV_ASSERT(*m_node);
            return (*m_node)->m_value;
        }
        const T* operator->() const { return &**this; }
        const_iterator& operator++()
        {
            KIV_ASSERT(*const_iterator::m_node);
            if (*m_node)
                m_node = &(*m_node)->m_next;
            return *this;
        }
        // Positions compare by the node they are at; all end positions are equal.
        bool operator==(const const_iterator& o) const { return *m_node == *o.m_node; }
        bool operator!=(const const_iterator& o) const { return *m_node != *o.m_node; }

    protected:
        Node* const* m_node; // the link pointing at the current node
        friend class SList;
    };

    class iterator : public const_iterator
    {
    public:
        iterator() {}
        explicit iterator(Node* const* link) : const_iterator(link) {}
        T& operator*() const
        {
            KIV_ASSERT(*m_node);
            return (*m_node)->m_value;
        }
        T* operator->() const { return &**this; }
        iterator& operator++()
        {
            const_iterator::operator++();
            return *this;
        }

    private:
        using const_iterator::m_node;
    };

    explicit SList(uint32 tag = kMemTagContainerSList) : m_head(TagForm(tag)) {}
    // Copies the elements in order, under other's tag.
    SList(const SList& other) : m_head(TagForm(other.GetMemTag())) { CopyFrom(other); }
    SList& operator=(const SList& other)
    {
        if (this != &other)
        {
            clear();
            CopyFrom(other);
        }
        return *this;
    }
    ~SList() { clear(); }

    bool empty() const { return ContainerMem::IsTagForm(reinterpret_cast<uintptr_t>(m_head)); }
    uint32 size() const
    {
        uint32 n = 0;
        for (const_iterator it = begin(); it != end(); ++it)
            ++n;
        return n;
    }

    iterator begin() { return iterator(FirstLink()); }
    iterator end() { return iterator(EmptyLink()); }
    const_iterator begin() const { return const_iterator(FirstLink()); }
    const_iterator end() const { return const_iterator(EmptyLink()); }

    T& front()
    {
        KIV_ASSERT(!empty());
        return *begin();
    }
    const T& front() const
    {
        KIV_ASSERT(!empty());
        return *begin();
    }

    // Inserts a copy of value at the front. False when allocation failed.
    bool push_front(const T& value)
    {
        Node* node = static_cast<Node*>(KIV_CONTAINER_ALLOC(sizeof(Node), GetMemTag()));
        if (!node)
            return false;
        new (&node->m_value) T(value);
        node->m_next = empty() ? nullptr : m_head;
        m_head = node;
        return true;
    }
    void pop_front() { erase_after(begin()); }
    // Unlinks and frees the node that `link` points at; returns the position
    // that now holds its successor (the same link). Removing the last node
    // returns the head word to the tag form.
    iterator erase_after(const_iterator link);
    void clear()
    {
        while (!empty())
            erase_after(begin());
    }

    uint32 GetMemTag() const
    {
        return empty() ? ContainerMem::DecodeTag(reinterpret_cast<uintptr_t>(m_head)) : ContainerMem::GetBlockTag(m_head);
    }
    // Stores the tag in the empty word, or re-tags every node; new nodes take
    // the first node's tag.
    void SetMemTag(uint32 tag)
    {
        if (empty())
        {
            m_head = TagForm(tag);
            return;
        }
        for (Node* n = m_head; n; n = n->m_next)
            ContainerMem::SetBlockTag(n, tag);
    }

private:
    static Node* TagForm(uint32 tag) { return reinterpret_cast<Node*>(ContainerMem::EncodeTag(tag)); }
    static Node* const* EmptyLink() { return &s_emptyLink; }
    Node* const* FirstLink() const { return empty() ? EmptyLink() : &m_head; }

    void CopyFrom(const SList& other)
    {
        // Append in order: remember the last link and fill it.
        Node* last = nullptr;
        const uint32 tag = GetMemTag();
        for (const T& v : other)
        {
            Node* node = static_cast<Node*>(KIV_CONTAINER_ALLOC(sizeof(Node), last ? GetMemTag() : tag));
            if (!node)
                return;
            new (&node->m_value) T(v);
            node->m_next = nullptr;
            if (last)
                last->m_next = node;
            else
                m_head = node;
            last = node;
        }
    }

    Node* m_head; // first node, or the tag form while empty
    // The shared null link every empty list and every end() position points at.
    static inline Node* const s_emptyLink = nullptr;
};

template <class T>
typename SList<T>::iterator SList<T>::erase_after(const_iterator link)
{
    Node* oldNode = *link.m_node;
    KIV_ASSERT(oldNode);
    if (!oldNode)
        return end();
    Node** writable = const_cast<Node**>(link.m_node);
    if (writable == &m_head && !oldNode->m_next)
    {
        // The last node: the head word returns to the tag form.
        uint32 tag = ContainerMem::GetBlockTag(oldNode);
        oldNode->m_value.~T();
        ContainerMem::Free(oldNode);
        m_head = TagForm(tag);
        return end();
    }
    *writable = oldNode->m_next;
    oldNode->m_value.~T();
    ContainerMem::Free(oldNode);
    return iterator(link.m_node);
}
} // namespace kiv
