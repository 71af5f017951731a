#include "core/object/ObjMgr.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/FixedAllocator.h"

kiv::uint32 GetFreelistMemTag()
{
    static const kiv::uint32 s_tag = kiv::Alloc::AddMemTag("Freelist 2 Mem");
    return s_tag;
}

namespace
{
// Blocks per chunk of a record pool: about 64 KiB per chunk, 1 to 64 blocks.
kiv::uint32 ObjPoolGrowCount(kiv::uint32 size)
{
    kiv::uint32 n = size ? 65536u / size : 64u;
    return n < 1u ? 1u : (n > 64u ? 64u : n);
}
} // namespace

ObjMgr::ObjMgr(const ObjTypeRow& row)
    : m_name(row.m_name), m_destroyList(nullptr), m_destroyCount(0), m_destroyCapacity(0), m_destroyPeak(0),
      m_quietPasses(0), m_needToDestroyAll(0),
      m_create(row.m_create),
      m_free(row.m_free), m_destroyDelay(0), m_hasAllocHook(row.m_hasAllocHook), m_hasFreeHook(row.m_hasFreeHook),
      m_iterator(nullptr), m_blocks(nullptr)
{
    const kiv::uint32 align = row.m_alignment < 4 ? 4 : row.m_alignment;
    m_blocks = KIV_NEW(kiv::FixedAllocator, GetFreelistMemTag(), row.m_size, 0, ObjPoolGrowCount(row.m_size), align,
                       GetFreelistMemTag());
    Reset();
}

ObjMgr::~ObjMgr()
{
    if (m_destroyList)
        kiv::Alloc::GetDefaultAllocator()->Free(m_destroyList);
    KIV_DELETE(m_blocks);
}

bool ObjMgr::ReserveDestroyList(kiv::uint32 capacity)
{
    DestroyEntry* entries = nullptr;
    if (capacity)
    {
        entries = static_cast<DestroyEntry*>(KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(),
                                                       capacity * kiv::uint32(sizeof(DestroyEntry)),
                                                       GetFreelistMemTag()));
        if (!entries)
            return false;
        for (kiv::uint32 i = 0; i < m_destroyCount; ++i)
            entries[i] = m_destroyList[i];
    }
    if (m_destroyList)
        kiv::Alloc::GetDefaultAllocator()->Free(m_destroyList);
    m_destroyList = entries;
    m_destroyCapacity = capacity;
    return true;
}

void ObjMgr::DestroyObjSlow(ObjBase* obj)
{
    if (obj->m_isInDestroyList)
    {
        kiv::DebugPrintf("In destroy list %x\n", unsigned(uintptr_t(obj)));
        return;
    }
    if (!obj->m_isUsed)
    {
        kiv::DebugPrintf("Tried to destroy a dyn obj not in use!!! -- %x\n", unsigned(uintptr_t(obj)));
        return;
    }
    if (m_destroyCount == m_destroyCapacity && !ReserveDestroyList(m_destroyCapacity ? m_destroyCapacity * 2 : 16))
    {
        // No room to wait: destroyed at once rather than never.
        DestroyOne(obj);
        return;
    }
    AppendDestroyEntry(obj);
}

inline void ObjMgr::DestroyOne(ObjBase* obj)
{
    KIV_ASSERT_MSG(obj->m_isUsed, "obj->m_isUsed");
    if (m_hasFreeHook)
        obj->OnFree();
    obj->m_prev->m_next = obj->m_next;
    obj->m_next->m_prev = obj->m_prev;
    obj->m_isUsed = 0;
    if (m_iterator == obj)
        m_iterator = nullptr;
    m_free(obj, m_blocks);
}

void ObjMgr::CapDestroyList(bool now)
{
    const bool quiet = m_destroyPeak <= kDestroyListCapacityCap;
    m_destroyPeak = m_destroyCount;
    if (m_destroyCapacity <= kDestroyListCapacityCap || !quiet)
    {
        m_quietPasses = 0;
        return;
    }
    if (!now && ++m_quietPasses < kDestroyListQuietPasses)
        return;
    m_quietPasses = 0;
    if (m_destroyCount <= kDestroyListCapacityCap)
        ReserveDestroyList(kDestroyListCapacityCap);
}

void ObjMgr::ProcessDestroyList()
{
    if (m_destroyDelay <= 0)
    {
        // Entries may be added by OnFree of the records destroyed here: walk by index.
        for (kiv::uint32 i = 0; i < m_destroyCount; ++i)
            DestroyOne(m_destroyList[i].m_obj);
        m_destroyCount = 0;
    }
    else
    {
        kiv::int32 i = 0;
        while (i < kiv::int32(m_destroyCount))
        {
            DestroyEntry& e = m_destroyList[i];
            if (--e.m_framesToWait <= 0)
            {
                DestroyOne(e.m_obj);
                KIV_ASSERT_MSG((i < kiv::int32(m_destroyCount)) && (i >= 0),
                               "(i < m_destroyList.size()) && (i >= 0)");
                m_destroyList[i] = m_destroyList[m_destroyCount - 1];
                --m_destroyCount;
                continue; // the moved last entry is examined in this pass
            }
            ++i;
        }
    }
    if (m_needToDestroyAll)
        Reset();
    CapDestroyList(false);
}

void ObjMgr::DestroyAll()
{
    ProcessDestroyList();
    ObjBase* obj = m_head.m_next;
    while (obj && obj->m_isUsed)
    {
        ObjBase* next = obj->m_next;
        m_iterator = next;
        DestroyOne(obj);
        obj = next;
    }
    m_iterator = nullptr;
    // Records that were still counting down are gone with the rest.
    m_destroyCount = 0;
}

void ObjMgr::RequestDestroyAll()
{
    KIV_ASSERT_MSG(!m_needToDestroyAll, "!m_needToDestroyAll");
    m_needToDestroyAll = 1;
}

void ObjMgr::Reset()
{
    m_needToDestroyAll = 0;
    m_destroyCount = 0;
    m_destroyPeak = 0;
    CapDestroyList(true);
    if (m_head.m_next == nullptr)
    {
        m_head.m_next = &m_tail;
        m_tail.m_prev = &m_head;
    }
    ObjBase* obj = m_head.m_next;
    while (obj && obj->m_isUsed)
    {
        ObjBase* next = obj->m_next;
        DestroyOne(obj);
        obj = next;
    }
    m_head.m_prev = nullptr;
    m_head.m_next = &m_tail;
    m_tail.m_prev = &m_head;
    m_tail.m_next = nullptr;
    m_iterator = nullptr;
}

ObjBase* ObjMgr::GetFirst()
{
    ProcessDestroyList();
    ObjBase* first = m_head.m_next;
    m_iterator = (first && first->m_isUsed) ? first : nullptr;
    return m_iterator;
}

ObjBase* ObjMgr::GetNext()
{
    if (m_iterator)
    {
        ObjBase* next = m_iterator->m_next;
        if (next && next->m_isUsed)
        {
            m_iterator = next;
            return next;
        }
    }
    m_iterator = nullptr;
    ProcessDestroyList();
    return nullptr;
}

int ObjMgr::GetCount()
{
    ProcessDestroyList();
    int count = 0;
    for (ObjBase* obj = m_head.m_next; obj && obj->m_isUsed; obj = obj->m_next)
        ++count;
    ProcessDestroyList();
    return count;
}
