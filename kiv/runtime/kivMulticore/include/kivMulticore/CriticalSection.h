#pragma once
// A plain mutual-exclusion lock for code outside the job system.
//
// kiv::CriticalSectionBase is the abstract lock: its Enter and Leave do nothing,
// so code can hold a base pointer where no locking is needed. kiv::CriticalSection
// is the real lock; it is recursive: a thread that holds it may enter again and
// must leave as many times as it entered. Both are allocated from the engine's
// default allocator (KIV_NEW / KIV_DELETE, or plain new / delete).

#include "kivSys/Types.h"
#include "platform/CriticalSection.h"

#include <cstddef>

namespace kiv
{
class CriticalSectionBase
{
public:
    CriticalSectionBase() {}
    virtual ~CriticalSectionBase() {}
    virtual void Enter() {}
    virtual void Leave() {}

    CriticalSectionBase(const CriticalSectionBase&) = delete;
    CriticalSectionBase& operator=(const CriticalSectionBase&) = delete;

    // Memory from (and back to) the engine's default allocator.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void* ptr);
    static void operator delete(void*, void*) {}
};

class CriticalSection : public CriticalSectionBase
{
public:
    CriticalSection();
    ~CriticalSection() override;
    void Enter() override;
    void Leave() override;

private:
    platform::CriticalSection m_section;
};
} // namespace kiv
