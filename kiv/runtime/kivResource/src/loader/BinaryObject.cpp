#include "kivResource/BinaryObject.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
uint32 BinaryObjectTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/BinaryObject");
    return s_tag;
}

Allocator* Heap()
{
    return Alloc::GetDefaultAllocator();
}
} // namespace

BinaryObject* BinaryObject::Create(uint32 primaryHash)
{
    // One block: the object, the one-entry record array and the record.
    const uint32 bytes = uint32(sizeof(BinaryObject) + sizeof(BinaryObjectSubSection*) + sizeof(BinaryObjectSubSection));
    uint8* block = static_cast<uint8*>(KIV_ALLOC(Heap(), bytes, BinaryObjectTag()));
    if (!block)
        return nullptr;
    BinaryObject* object = reinterpret_cast<BinaryObject*>(block);
    BinaryObjectSubSection** array = reinterpret_cast<BinaryObjectSubSection**>(block + sizeof(BinaryObject));
    BinaryObjectSubSection* primary =
        reinterpret_cast<BinaryObjectSubSection*>(block + sizeof(BinaryObject) + sizeof(BinaryObjectSubSection*));
    primary->m_hash = primaryHash;
    primary->m_size = 0;
    primary->m_flags = 0; // lives in the object's block
    primary->m_pData = nullptr;
    array[0] = primary;
    object->m_numSubSections = 1;
    object->m_flags = kFlagAllocated; // the array lives in the object's block too
    object->m_ppSubSections = array;
    return object;
}

uint32 BinaryObject::GetMemTag()
{
    return BinaryObjectTag();
}

void BinaryObject::Destroy(BinaryObject* object)
{
    if (!object)
        return;
    for (uint32 i = 0; object->m_ppSubSections && i < object->m_numSubSections; ++i)
    {
        BinaryObjectSubSection* record = object->m_ppSubSections[i];
        if (!record)
            continue;
        if ((record->m_flags & BinaryObjectSubSection::kFlagOwnsData) && record->m_pData)
            KIV_FREE(Heap(), record->m_pData);
        if (record->m_flags & BinaryObjectSubSection::kFlagAllocated)
            KIV_FREE(Heap(), record);
    }
    if ((object->m_flags & kFlagOwnsArray) && object->m_ppSubSections)
        KIV_FREE(Heap(), object->m_ppSubSections);
    if (object->m_flags & kFlagAllocated)
        KIV_FREE(Heap(), object);
}

BinaryObjectCallbacks& BinaryObjectCallbacks::Get()
{
    // Entries are owned by their registrants, so the registry needs no heap.
    static BinaryObjectCallbacks s_registry;
    return s_registry;
}

void BinaryObjectCallbacks::Register(BinaryObjectCallback* pCallback)
{
    if (!pCallback || !pCallback->m_pName)
    {
        KIV_ASSERT_MSG(false, "pCallback && pCallback->m_pName");
        return;
    }
    const bool unique = !FindCallbackByName(pCallback->m_pName);
    KIV_ASSERT_MSG(unique, "!FindCallbackByName(pCallback->m_pName)");
    if (!unique)
        return;
    // Appended: the registry keeps the order of registration.
    pCallback->m_pNext = nullptr;
    BinaryObjectCallback** link = &m_pFirst;
    while (*link)
        link = &(*link)->m_pNext;
    *link = pCallback;
}

void BinaryObjectCallbacks::Remove(BinaryObjectCallback* pCallback)
{
    for (BinaryObjectCallback** link = &m_pFirst; *link; link = &(*link)->m_pNext)
    {
        if (*link == pCallback)
        {
            *link = pCallback->m_pNext;
            pCallback->m_pNext = nullptr;
            return;
        }
    }
    KIV_ASSERT_MSG(false, "removed");
}

BinaryObjectCallback* BinaryObjectCallbacks::FindCallbackByName(const char* pName) const
{
    KIV_ASSERT_MSG(pName != nullptr, "pName != 0");
    if (!pName)
        return nullptr;
    for (BinaryObjectCallback* c = m_pFirst; c; c = c->m_pNext)
    {
        if (::strcasecmp(c->m_pName, pName) == 0)
            return c;
    }
    return nullptr;
}

uint32 BinaryObjectCallbacks::GetMessageResourceId(const void* message)
{
    if (!message)
        return 0;
    // 8-byte header, then the batch id and the resource id.
    uint32 id;
    std::memcpy(&id, static_cast<const uint8*>(message) + 12, 4);
    return id;
}
} // namespace kiv
