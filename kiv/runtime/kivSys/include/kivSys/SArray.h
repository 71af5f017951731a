#pragma once
// kiv::SArray<T>: an array whose element count is chosen once, at allocation.
// The object is one word: a pointer to the first element, with the 32-bit count
// stored in the same block just in front of it (block = count * sizeof(T) + 4,
// more only when T needs a larger alignment). Empty, the word holds the tag
// form tag * 2 + 1. Not synchronised.

#include "kivSys/Assert.h"
#include "kivSys/ContainerAlloc.h"
#include "kivSys/ContainerOps.h"

namespace kiv
{
template <class T>
class SArray
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    explicit SArray(uint32 tag = kMemTagContainerSArray) : m_word(ContainerMem::EncodeTag(tag)) {}
    SArray(const SArray& other) : m_word(ContainerMem::EncodeTag(other.GetMemTag()))
    {
        if (other.size() != 0 && Allocate(other.size(), other.GetMemTag(), false))
            ContainerOps::CopyConstruct(Data(), other.Data(), other.size());
    }
    SArray& operator=(const SArray& other)
    {
        if (this != &other)
        {
            uint32 tag = GetMemTag();
            Free();
            if (other.size() != 0 && Allocate(other.size(), tag, false))
                ContainerOps::CopyConstruct(Data(), other.Data(), other.size());
        }
        return *this;
    }
    ~SArray() { Free(); }

    // Allocates `count` value-initialised elements under `tag`. An array that
    // already has elements asserts and frees them first. False when the block
    // could not be allocated (the array is then empty, keeping `tag`).
    bool allocate(uint32 count, uint32 tag)
    {
        KIV_ASSERT(ContainerMem::IsTagForm(m_word));
        Free();
        m_word = ContainerMem::EncodeTag(tag);
        if (count == 0)
            return true;
        return Allocate(count, tag, true);
    }
    // Destroys the elements and frees the block; the array keeps its tag.
    void Free()
    {
        if (ContainerMem::IsTagForm(m_word))
            return;
        ContainerOps::Destroy(Data(), size());
        void* block = Block();
        m_word = ContainerMem::EncodeTag(ContainerMem::GetBlockTag(block));
        ContainerMem::Free(block);
    }

    uint32 size() const { return ContainerMem::IsTagForm(m_word) ? 0 : reinterpret_cast<const uint32*>(m_word)[-1]; }
    bool empty() const { return size() == 0; }

    iterator begin() { return Data(); }
    iterator end() { return Data() + size(); }
    const_iterator begin() const { return Data(); }
    const_iterator end() const { return Data() + size(); }
    T& operator[](uint32 index)
    {
        KIV_ASSERT(index < size());
        return Data()[index];
    }
    const T& operator[](uint32 index) const
    {
        KIV_ASSERT(index < size());
        return Data()[index];
    }

    uint32 GetMemTag() const
    {
        return ContainerMem::IsTagForm(m_word) ? ContainerMem::DecodeTag(m_word)
                                               : ContainerMem::GetBlockTag(Block());
    }
    void SetMemTag(uint32 tag)
    {
        if (ContainerMem::IsTagForm(m_word))
            m_word = ContainerMem::EncodeTag(tag);
        else
            ContainerMem::SetBlockTag(Block(), tag);
    }

private:
    // Bytes in front of the first element: the count word, padded to T's alignment.
    static constexpr uint32 kHeader = alignof(T) > 4 ? uint32(alignof(T)) : 4u;

    T* Data() { return ContainerMem::IsTagForm(m_word) ? nullptr : reinterpret_cast<T*>(m_word); }
    const T* Data() const { return ContainerMem::IsTagForm(m_word) ? nullptr : reinterpret_cast<const T*>(m_word); }
    void* Block() const { return reinterpret_cast<char*>(m_word) - kHeader; }

    bool Allocate(uint32 count, uint32 tag, bool construct)
    {
        if (!KIV_VERIFY(count <= (0xFFFFFFFFu - kHeader) / sizeof(T)))
            return false;
        char* block = static_cast<char*>(KIV_CONTAINER_ALLOC(count * uint32(sizeof(T)) + kHeader, tag));
        if (!block)
            return false;
        T* data = reinterpret_cast<T*>(block + kHeader);
        reinterpret_cast<uint32*>(data)[-1] = count;
        if (construct)
            ContainerOps::DefaultConstruct(data, count);
        m_word = reinterpret_cast<uintptr_t>(data);
        return true;
    }

    uintptr_t m_word; // first element, or the tag form while empty
};
} // namespace kiv
