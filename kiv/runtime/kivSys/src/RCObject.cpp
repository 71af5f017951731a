#include "kivSys/RCObject.h"

#include "kivSys/Alloc.h"

#include <new>

namespace kiv
{
HandleData* HandleData::s_handles = nullptr;
HandleData* HandleData::s_free = nullptr;
uint32 HandleData::s_count = 0;

namespace
{
// A count that reached this value stays there: the object can no longer tell
// when its last holder lets go, so it is kept alive rather than freed early.
const uint16 kStuckRefCount = 0xFFFF;
} // namespace

// ---------------------------------------------------------------------------
// HandleData

bool HandleData::Init(uint32 count)
{
    if (s_handles)
    {
        KIV_ASSERT_MSG(false, "0");
        return false;
    }
    // Indices are 16 bits and entry 0 is never handed out.
    if (!KIV_VERIFY(count >= 2 && count <= 0x10000))
        return false;
    SetAllocationSite(__FILE__, __LINE__);
    void* mem = Alloc::GetDefaultAllocator()->Alloc(count * uint32(sizeof(HandleData)), kMemTagMisc);
    KIV_ASSERT(mem != 0);
    if (!mem)
        return false;
    s_handles = static_cast<HandleData*>(mem);
    for (uint32 i = 0; i < count; ++i)
    {
        new (&s_handles[i]) HandleData;
        s_handles[i].m_object = nullptr;
        s_handles[i].m_refCount = 0;
    }
    for (uint32 i = 1; i + 1 < count; ++i)
        s_handles[i].m_nextFree = &s_handles[i + 1];
    KIV_ASSERT_MSG(s_handles[count - 1].m_object == 0, "HandleData::s_handles[count-1].m_object == 0");
    s_free = &s_handles[1];
    s_count = count;
    return true;
}

uint16 HandleData::Allocate(RCObject* object)
{
    if (!s_handles)
        Init(kDefaultCount);
    if (!KIV_VERIFY(HandleData::s_free))
        return 0;
    HandleData* entry = s_free;
    s_free = entry->m_nextFree;
    const uint16 index = uint16(entry - s_handles);
    entry->m_object = object;
    KIV_ASSERT(s_handles[index].m_refCount == 0);
    return index;
}

void HandleData::Shutdown()
{
    if (!s_handles)
        return;
    for (uint32 i = 0; i < s_count; ++i)
        KIV_ASSERT(HandleData::s_handles[i].m_refCount == 0);
    Alloc::GetDefaultAllocator()->Free(s_handles);
    s_handles = nullptr;
    s_free = nullptr;
    s_count = 0;
}

uint32 HandleData::GetHandleCount()
{
    uint32 freeCount = 0;
    for (const HandleData* e = s_free; e; e = e->m_nextFree)
        ++freeCount;
    return s_count - freeCount;
}

void HandleData::Release()
{
    KIV_ASSERT(m_refCount > 0);
    if (m_refCount <= 0)
        return;
    if (--m_refCount == 0)
    {
        // Freed entries go to the front and are reused first.
        m_nextFree = s_free;
        s_free = this;
    }
}

// ---------------------------------------------------------------------------
// RCObject

RCObject::~RCObject()
{
    KIV_ASSERT_MSG(m_refCount == 0 || m_refCount == kStuckRefCount, "m_refCount == 0");
    ReleaseHandle();
}

void RCObject::Destroy()
{
    delete this;
}

void RCObject::operator delete(void* p)
{
    if (p)
        Alloc::GetDefaultAllocator()->Free(p);
}

void RCObject::AddRef()
{
    if (m_refCount == kStuckRefCount)
        return;
    ++m_refCount;
    KIV_VERIFY(m_refCount != kStuckRefCount);
}

void RCObject::Release()
{
    KIV_ASSERT(m_refCount != 0);
    if (m_refCount == 0 || m_refCount == kStuckRefCount)
        return;
    if (--m_refCount == 0)
        Destroy();
}

HandleData* RCObject::CreateHandle()
{
    KIV_ASSERT(m_handle == 0);
    if (m_handle != 0)
        return HandleData::GetEntry(m_handle);
    const uint16 index = HandleData::Allocate(this);
    if (index == 0)
        return nullptr;
    m_handle = index;
    HandleData* entry = HandleData::GetEntry(index);
    entry->AddRef();
    return entry;
}

HandleData* RCObject::GetHandleEntry()
{
    if (m_handle == 0)
        return CreateHandle();
    return HandleData::GetEntry(m_handle);
}

void RCObject::ReleaseHandle()
{
    if (m_handle == 0)
        return;
    HandleData* entry = HandleData::GetEntry(m_handle);
    m_handle = 0;
    if (!entry)
        return;
    entry->m_object = nullptr;
    entry->Release();
}

// ---------------------------------------------------------------------------
// RCObjectHandle

RCObjectHandle::RCObjectHandle() : m_handle(nullptr)
{
    if (!HandleData::IsInitialized())
        HandleData::Init(HandleData::kDefaultCount);
}

RCObjectHandle::RCObjectHandle(RCObject* object) : m_handle(nullptr)
{
    if (!HandleData::IsInitialized())
        HandleData::Init(HandleData::kDefaultCount);
    Assign(object);
}

RCObjectHandle::RCObjectHandle(const RCObjectHandle& other) : m_handle(nullptr)
{
    Take(other.m_handle);
}

void RCObjectHandle::Take(HandleData* entry)
{
    if (entry)
        entry->AddRef();
    HandleData* old = m_handle;
    m_handle = entry;
    if (old)
        old->Release();
}

void RCObjectHandle::Assign(const RCObjectHandle& other)
{
    Take(other.m_handle);
}

void RCObjectHandle::Assign(RCObject* object)
{
    Take(object ? object->GetHandleEntry() : nullptr);
}

void RCObjectHandle::Release()
{
    Take(nullptr);
}

RCObject* RCObjectHandle::Get() const
{
    KIV_ASSERT(m_handle);
    return m_handle ? m_handle->GetObject() : nullptr;
}
} // namespace kiv
