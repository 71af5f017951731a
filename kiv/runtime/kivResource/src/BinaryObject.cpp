#include "kivResource/BinaryObject.h"

#include "kivSys/Alloc.h"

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
} // namespace kiv
