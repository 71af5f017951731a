#pragma once
// kiv::List<T>: a circular doubly linked list with a sentinel. The list object
// is one word: the tag form (tag * 2 + 1) while empty, else the sentinel, which
// is allocated with the first element and freed with the last. The sentinel's
// next is the first node and its prev the last; end() is the sentinel (a null
// position while the list is empty). Elements are copied into their nodes.
//
// An allocation failure leaves the list unchanged (an empty list keeps its tag
// form). size() walks the list. Not synchronised.

#include "kivSys/Assert.h"
#include "kivSys/ContainerAlloc.h"

#include <new>
#include <utility>

namespace kiv
{
struct ListLinks
{
    ListLinks* m_next;
    ListLinks* m_prev;
};

template <class T>
class List
{
    struct Node : ListLinks
    {
        T m_value;
    };

public:
    typedef T value_type;

    class const_iterator
    {
    public:
        const_iterator() : m_node(nullptr) {}
        explicit const_iterator(ListLinks* node) : m_node(node) {}
        const T& operator*() const
        {
            KIV_ASSERT(const_iterator::m_node != 0);
            return static_cast<Node*>(m_node)->m_value;
        }
        const T* operator->() const { return &**this; }
        const_iterator& operator++()
        {
            KIV_ASSERT(const_iterator::m_node != 0);
            if (m_node)
                m_node = m_node->m_next;
            return *this;
        }
        const_iterator& operator--()
        {
            KIV_ASSERT(const_iterator::m_node != 0);
            if (m_node)
                m_node = m_node->m_prev;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_node == o.m_node; }
        bool operator!=(const const_iterator& o) const { return m_node != o.m_node; }

    protected:
        ListLinks* m_node;
        friend class List;
    };

    class iterator : public const_iterator
    {
    public:
        iterator() {}
        explicit iterator(ListLinks* node) : const_iterator(node) {}
        T& operator*() const
        {
            KIV_ASSERT(m_node != 0);
            return static_cast<Node*>(this->m_node)->m_value;
        }
        T* operator->() const { return &**this; }
        iterator& operator++()
        {
            const_iterator::operator++();
            return *this;
        }
        iterator& operator--()
        {
            const_iterator::operator--();
            return *this;
        }
    private:
        using const_iterator::m_node;
    };

    explicit List(uint32 tag = kMemTagContainerList) : m_head(ContainerMem::EncodeTag(tag)) {}
    List(const List& other) : m_head(ContainerMem::EncodeTag(other.GetMemTag()))
    {
        for (const T& v : other)
            push_back(v);
    }
    List(List&& other) : m_head(other.m_head)
    {
        if (!other.empty())
            other.m_head = ContainerMem::EncodeTag(other.GetMemTag());
    }
    // Copies the elements; the target keeps its own tag.
    List& operator=(const List& other)
    {
        if (this != &other)
        {
            clear();
            for (const T& v : other)
                push_back(v);
        }
        return *this;
    }
    ~List() { clear(); }

    bool empty() const { return ContainerMem::IsTagForm(m_head); }
    uint32 size() const
    {
        uint32 n = 0;
        for (const_iterator it = begin(); it != end(); ++it)
            ++n;
        return n;
    }

    iterator begin() { return iterator(empty() ? nullptr : Sentinel()->m_next); }
    iterator end() { return iterator(empty() ? nullptr : Sentinel()); }
    const_iterator begin() const { return const_iterator(empty() ? nullptr : Sentinel()->m_next); }
    const_iterator end() const { return const_iterator(empty() ? nullptr : Sentinel()); }

    T& front()
    {
        KIV_ASSERT_MSG(!empty(), "m_head != 0");
        return *begin();
    }
    const T& front() const
    {
        KIV_ASSERT_MSG(!empty(), "m_head != 0");
        return *begin();
    }
    T& back()
    {
        KIV_ASSERT_MSG(!empty(), "m_head != 0");
        return *--end();
    }
    const T& back() const
    {
        KIV_ASSERT_MSG(!empty(), "m_head != 0");
        return *--end();
    }

    // Inserts a copy of value before pos (pos must be end() of an empty list).
    // Returns the new element's position, or end() when allocation failed.
    iterator insert(const_iterator pos, const T& value);
    bool push_back(const T& value) { return insert(end(), value) != end(); }
    bool push_front(const T& value) { return insert(begin(), value) != end(); }
    // Erases the element at pos and returns the position that follows it.
    // Erasing the only element frees the sentinel as well.
    iterator erase(const_iterator pos);
    void pop_front() { erase(begin()); }
    void pop_back() { erase(--end()); }
    void clear()
    {
        while (!empty())
            erase(begin());
    }

    uint32 GetMemTag() const
    {
        return empty() ? ContainerMem::DecodeTag(m_head) : ContainerMem::GetBlockTag(Sentinel());
    }
    // Stores the tag in the empty word, or re-tags the sentinel; new nodes take it.
    void SetMemTag(uint32 tag)
    {
        if (empty())
            m_head = ContainerMem::EncodeTag(tag);
        else
            ContainerMem::SetBlockTag(Sentinel(), tag);
    }

private:
    ListLinks* Sentinel() const { return reinterpret_cast<ListLinks*>(m_head); }

    uintptr_t m_head; // sentinel, or the tag form while empty
};

template <class T>
typename List<T>::iterator List<T>::insert(const_iterator pos, const T& value)
{
    const bool wasEmpty = empty();
    const uint32 tag = GetMemTag();
    ListLinks* at = pos.m_node;
    if (wasEmpty)
    {
        KIV_ASSERT_MSG(pos.m_node == 0, "it.m_node == 0");
        ListLinks* sentinel = static_cast<ListLinks*>(KIV_CONTAINER_ALLOC(sizeof(ListLinks), tag));
        if (!sentinel)
            return end();
        sentinel->m_next = sentinel;
        sentinel->m_prev = sentinel;
        m_head = reinterpret_cast<uintptr_t>(sentinel);
        at = sentinel;
    }
    KIV_ASSERT(at != 0);
    if (!at)
        return end();
    Node* node = static_cast<Node*>(KIV_CONTAINER_ALLOC(sizeof(Node), tag));
    if (!node)
    {
        if (wasEmpty)
        {
            ContainerMem::Free(Sentinel());
            m_head = ContainerMem::EncodeTag(tag);
        }
        return end();
    }
    new (&node->m_value) T(value);
    node->m_next = at;
    node->m_prev = at->m_prev;
    at->m_prev->m_next = node;
    at->m_prev = node;
    return iterator(node);
}

template <class T>
typename List<T>::iterator List<T>::erase(const_iterator pos)
{
    ListLinks* node = pos.m_node;
    KIV_ASSERT(node != 0 && !empty() && node != Sentinel());
    if (!node || empty() || node == Sentinel())
        return end();
    ListLinks* next = node->m_next;
    static_cast<Node*>(node)->m_value.~T();
    if (node->m_next == node->m_prev)
    {
        // The only element: the sentinel goes too, and its tag returns to the word.
        KIV_ASSERT_MSG(node->m_next == Sentinel(), "node->m_next == m_head");
        uint32 tag = ContainerMem::GetBlockTag(Sentinel());
        ContainerMem::Free(node);
        ContainerMem::Free(Sentinel());
        m_head = ContainerMem::EncodeTag(tag);
        return end();
    }
    node->m_prev->m_next = node->m_next;
    node->m_next->m_prev = node->m_prev;
    ContainerMem::Free(node);
    return iterator(next);
}
} // namespace kiv
