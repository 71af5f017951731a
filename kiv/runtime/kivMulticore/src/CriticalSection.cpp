#include "kivMulticore/CriticalSection.h"

#include "kivSys/Alloc.h"

namespace kiv
{
void* CriticalSectionBase::operator new(size_t size) noexcept
{
    return KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(size), kMemTagMisc);
}

void CriticalSectionBase::operator delete(void* ptr)
{
    if (ptr)
        KIV_FREE(Alloc::GetDefaultAllocator(), ptr);
}

CriticalSection::CriticalSection()
{
    m_section.Initialize(0);
}

CriticalSection::~CriticalSection()
{
    m_section.Delete();
}

void CriticalSection::Enter()
{
    m_section.Enter();
}

void CriticalSection::Leave()
{
    m_section.Leave();
}
} // namespace kiv
