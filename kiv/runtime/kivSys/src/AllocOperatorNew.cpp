// The global operator new and delete: every C++ allocation of the program,
// including those of static constructors and of the standard library, goes to
// the default allocator. The globals are created by the first call.

#include "kivSys/Alloc.h"

#include "AllocInternal.h"
#include "kivSys/HeapAllocator.h"

#include <new>

namespace
{
// Over-aligned requests need a heap that can align; the default allocator is a
// heap in every configuration this program builds.
void* AllocAlignedFromDefault(std::size_t size, std::size_t alignment)
{
    kiv::Allocator* allocator = kiv::Alloc::Globals()->m_defaultAllocator;
    if (alignment <= allocator->GetAlignment())
        return allocator->Alloc(kiv::uint32(size), kiv::kMemTagMisc);
    kiv::HeapAllocator* heap = dynamic_cast<kiv::HeapAllocator*>(allocator);
    return heap ? heap->AllocAligned(kiv::uint32(alignment), kiv::uint32(size), kiv::kMemTagMisc) : nullptr;
}

void FreeToDefault(void* ptr)
{
    if (ptr)
        kiv::Alloc::Globals()->m_defaultAllocator->Free(ptr);
}
} // namespace

namespace kiv
{
namespace Alloc
{
// Referenced by the globals' initialisation so this file is in every link: a
// sanitizer runtime linked before the engine defines operator new too, and its
// version would otherwise serve the program.
void LinkOperatorNew()
{
}
} // namespace Alloc
} // namespace kiv

void* operator new(std::size_t size)
{
    return kiv::Alloc::Globals()->m_defaultAllocator->Alloc(kiv::uint32(size), kiv::kMemTagMisc);
}

void* operator new[](std::size_t size)
{
    return kiv::Alloc::Globals()->m_defaultAllocator->Alloc(kiv::uint32(size), kiv::kMemTagMisc);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kiv::Alloc::Globals()->m_defaultAllocator->Alloc(kiv::uint32(size), kiv::kMemTagMisc);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return kiv::Alloc::Globals()->m_defaultAllocator->Alloc(kiv::uint32(size), kiv::kMemTagMisc);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocAlignedFromDefault(size, std::size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocAlignedFromDefault(size, std::size_t(alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocAlignedFromDefault(size, std::size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocAlignedFromDefault(size, std::size_t(alignment));
}

void operator delete(void* ptr) noexcept
{
    FreeToDefault(ptr);
}

void operator delete[](void* ptr) noexcept
{
    FreeToDefault(ptr);
}

void operator delete(void* ptr, std::size_t) noexcept
{
    FreeToDefault(ptr);
}

void operator delete[](void* ptr, std::size_t) noexcept
{
    FreeToDefault(ptr);
}

void operator delete(void* ptr, const std::nothrow_t&) noexcept
{
    FreeToDefault(ptr);
}

void operator delete[](void* ptr, const std::nothrow_t&) noexcept
{
    FreeToDefault(ptr);
}

void operator delete(void* ptr, std::align_val_t) noexcept
{
    FreeToDefault(ptr);
}

void operator delete[](void* ptr, std::align_val_t) noexcept
{
    FreeToDefault(ptr);
}

void operator delete(void* ptr, std::size_t, std::align_val_t) noexcept
{
    FreeToDefault(ptr);
}

void operator delete[](void* ptr, std::size_t, std::align_val_t) noexcept
{
    FreeToDefault(ptr);
}
