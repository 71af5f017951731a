#pragma once
// The type table a SystemObjMgr is built from: one row per pooled record type,
// ended by a row whose type index is -1; row i carries type index i.
//
//   static const ObjTypeRow kTypes[] = {
//       OBJ_TYPE_ROW(0, SimpleHashMapNode),
//       OBJ_TYPE_ROW(1, SimpleLinkedListNode),
//       OBJ_TYPE_END(),
//   };
//
// A row's create function constructs one record in a block of the pool's
// block allocator and its free function destroys the record and returns the
// block, so records of one type are recycled without going back to the heap.

#include "kivSys/FixedAllocator.h"

#include <new>
#include <type_traits>

class ObjBase;

typedef ObjBase* (*ObjCreateFn)(kiv::FixedAllocator* blocks);
typedef void (*ObjFreeFn)(ObjBase* obj, kiv::FixedAllocator* blocks);

struct ObjTypeRow
{
    kiv::int32 m_typeIndex;
    ObjCreateFn m_create;
    ObjFreeFn m_free;
    const char* m_name;
    kiv::uint32 m_size;      // bytes of one record
    kiv::uint32 m_alignment; // alignment of one record
    // Whether the type has an OnAlloc / OnFree of its own: ObjBase's are
    // empty, so the pools skip the virtual call for types that keep them.
    bool m_hasAllocHook;
    bool m_hasFreeHook;
};

// The memory tag of every pooled record ("Freelist 2 Mem"), registered on first use.
kiv::uint32 GetFreelistMemTag();

// The pool's own block allocator is called directly (not through the
// allocator interface): records are created and released once per event.
template <class T>
inline __attribute__((always_inline)) ObjBase* CreatePooledObj(kiv::FixedAllocator* blocks)
{
    void* mem = blocks->kiv::FixedAllocator::Alloc(sizeof(T), GetFreelistMemTag());
    return mem ? new (mem) T() : nullptr;
}

template <class T>
void FreePooledObj(ObjBase* obj, kiv::FixedAllocator* blocks)
{
    static_cast<T*>(obj)->~T();
    blocks->kiv::FixedAllocator::Free(obj);
}

// Whether T (or a base between it and ObjBase) overrides the hook.
template <class T>
constexpr bool ObjOverridesOnAlloc()
{
    return !std::is_same<decltype(&T::OnAlloc), void (ObjBase::*)()>::value;
}
template <class T>
constexpr bool ObjOverridesOnFree()
{
    return !std::is_same<decltype(&T::OnFree), void (ObjBase::*)()>::value;
}

#define OBJ_TYPE_ROW(index, T)                                                                                        \
    {(index), &CreatePooledObj<T>, &FreePooledObj<T>, #T, sizeof(T), alignof(T), ObjOverridesOnAlloc<T>(),            \
     ObjOverridesOnFree<T>()}
#define OBJ_TYPE_END() {-1, nullptr, nullptr, nullptr, 0, 0, false, false}
