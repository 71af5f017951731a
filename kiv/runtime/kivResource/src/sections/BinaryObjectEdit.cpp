// Applying one live-edit message to a binary object.

#include "kivResource/BinaryObjectEdit.h"

#include "sections/BinaryObjectEditInternal.h"
#include "loader/ResourceLog.h"

#include "kivResource/BinaryObject.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/VUVDataSection.h"
#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace BinaryObjectEdit
{
namespace
{
uint32 s_currentResourceId = 0;
const uint32 kMaxEditedSubSectionBytes = 16u << 20;

uint8* EditAlloc(uint32 bytes)
{
    return static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, BinaryObject::GetMemTag()));
}

void EditFree(void* p)
{
    if (p)
        KIV_FREE(Alloc::GetDefaultAllocator(), p);
}

BinaryObjectSubSection* FindSub(BinaryObject* object, uint32 hash)
{
    for (uint32 i = 0; object->m_ppSubSections && i < object->m_numSubSections; ++i)
        if (object->m_ppSubSections[i] && object->m_ppSubSections[i]->m_hash == hash)
            return object->m_ppSubSections[i];
    return nullptr;
}

BinaryObjectSubSection* CreateSub(BinaryObject* object, uint32 hash)
{
    if (FindSub(object, hash))
    {
        DisableLiveEdit(object, "cannot create sub-section #0x%08x# because it already exists!", unsigned(hash));
        return nullptr;
    }
    BinaryObjectSubSection* sub =
        reinterpret_cast<BinaryObjectSubSection*>(EditAlloc(sizeof(BinaryObjectSubSection)));
    BinaryObjectSubSection** list = reinterpret_cast<BinaryObjectSubSection**>(
        EditAlloc(uint32(sizeof(BinaryObjectSubSection*)) * (object->m_numSubSections + 1)));
    if (!sub || !list)
    {
        EditFree(sub);
        EditFree(list);
        return nullptr;
    }
    *sub = BinaryObjectSubSection{hash, 0, BinaryObjectSubSection::kFlagAllocated, nullptr};
    for (uint32 i = 0; i < object->m_numSubSections; ++i)
        list[i] = object->m_ppSubSections[i];
    list[object->m_numSubSections] = sub;
    if (object->m_flags & BinaryObject::kFlagOwnsArray)
        EditFree(object->m_ppSubSections);
    object->m_ppSubSections = list;
    object->m_flags |= BinaryObject::kFlagOwnsArray;
    ++object->m_numSubSections;
    return sub;
}

void FreeSub(BinaryObjectSubSection* sub)
{
    if (sub->m_flags & BinaryObjectSubSection::kFlagOwnsData)
        EditFree(sub->m_pData);
    if (sub->m_flags & BinaryObjectSubSection::kFlagAllocated)
        EditFree(sub);
}

bool RemoveSub(BinaryObject* object, uint32 hash)
{
    for (uint32 i = 0; object->m_ppSubSections && i < object->m_numSubSections; ++i)
    {
        BinaryObjectSubSection* sub = object->m_ppSubSections[i];
        if (!sub || sub->m_hash != hash)
            continue;
        for (uint32 j = i + 1; j < object->m_numSubSections; ++j)
            object->m_ppSubSections[j - 1] = object->m_ppSubSections[j];
        --object->m_numSubSections;
        FreeSub(sub);
        return true;
    }
    DisableLiveEdit(object, "cannot remove sub-section #0x%08x# because it doesn't exist!", unsigned(hash));
    return false;
}

bool ResizeSub(BinaryObject* object, BinaryObjectSubSection* sub, uint32 newBitSize)
{
    const uint32 newSize = uint32((uint64(newBitSize) + 7) / 8);
    if (newSize <= sub->m_size)
    {
        if (sub->m_pData)
            std::memset(sub->m_pData + newSize, 0xB0, sub->m_size - newSize);
        return true;
    }
    if (object->m_numSubSections && object->m_ppSubSections[0] == sub && sub->m_pData)
    {
        DisableLiveEdit(object,
                        "Cannot resize the primary sub-section #0x%08x#. This is most likely caused by a VUV file "
                        "setup where the root struct data can grow in size, which does not always get picked up "
                        "properly by the game.",
                        unsigned(sub->m_hash));
        return false;
    }
    // Design data are small; a size beyond any of them is a damaged message,
    // which must not take the game down with an out-of-memory report.
    if (newSize > kMaxEditedSubSectionBytes)
    {
        DisableLiveEdit(object, "cannot resize sub-section #0x%08x# to %u bytes (at most %u)!",
                        unsigned(sub->m_hash), unsigned(newSize), unsigned(kMaxEditedSubSectionBytes));
        return false;
    }
    const uint32 capacity = newSize > 32 ? newSize : 32;
    uint8* bytes = EditAlloc(capacity);
    if (!bytes)
        return false;
    if (sub->m_size && sub->m_pData)
        std::memcpy(bytes, sub->m_pData, sub->m_size);
    std::memset(bytes + sub->m_size, 0, capacity - sub->m_size);
    if (sub->m_flags & BinaryObjectSubSection::kFlagOwnsData)
        EditFree(sub->m_pData);
    else if (sub->m_pData)
        std::memset(sub->m_pData, 0xB0, sub->m_size);
    sub->m_pData = bytes;
    sub->m_size = newSize;
    sub->m_flags |= BinaryObjectSubSection::kFlagOwnsData;
    return true;
}

// The sub-section of `hash`, made and sized to `bitSize` when missing.
BinaryObjectSubSection* FindOrCreateSized(BinaryObject* object, uint32 hash, uint32 bitSize)
{
    BinaryObjectSubSection* sub = FindSub(object, hash);
    if (sub)
        return sub;
    sub = CreateSub(object, hash);
    return sub && ResizeSub(object, sub, bitSize) ? sub : nullptr;
}

bool SetBinary(BinaryObject* object, EditReader& r)
{
    const uint32 hash = r.U32(), sectionBits = r.U32(), base = r.U32(), bits = r.U32();
    const uint64 firstByte = base / 8, endByte = (uint64(base) + bits + 7) / 8;
    if (!r.m_ok || r.m_left < endByte - firstByte)
        return false;
    BinaryObjectSubSection* sub = FindOrCreateSized(object, hash, sectionBits);
    if (!sub || endByte > sub->m_size || !sub->m_pData)
        return false;
    const uint8* data = r.m_at;
    for (uint64 i = base; i < uint64(base) + bits; ++i)
    {
        const uint8 mask = uint8(1u << (i & 7));
        const uint8 bit = data[i / 8 - firstByte] & mask;
        sub->m_pData[i / 8] = uint8((sub->m_pData[i / 8] & ~mask) | bit);
    }
    return true;
}

bool MoveBinary(BinaryObject* object, EditReader& r)
{
    const uint32 hash = r.U32(), source = r.U32(), dest = r.U32(), bits = r.U32();
    if (!r.m_ok)
        return false;
    if ((dest & 7) || (source & 7) || (bits & 7))
    {
        DisableLiveEdit(object, "(destBitOffset&7)==0 && ((sourceBitOffset&7)==0) && ((bitSize&7)==0)");
        return false;
    }
    BinaryObjectSubSection* sub = FindSub(object, hash);
    if (!sub)
    {
        DisableLiveEdit(object, "cannot move binary in the sub-section #0x%08x# because it doesn't exist!",
                        unsigned(hash));
        return false;
    }
    const uint64 from = source / 8, to = dest / 8, n = bits / 8;
    if (to + n > sub->m_size || from + n > sub->m_size || !sub->m_pData)
    {
        DisableLiveEdit(object,
                        "cannot move binary in sub-section #0x%08x# because the sub-section is smaller than dest+size!",
                        unsigned(hash));
        return false;
    }
    std::memmove(sub->m_pData + to, sub->m_pData + from, size_t(n));
    // The part of the source the destination does not cover becomes zero.
    for (uint64 i = from; i < from + n; ++i)
        if (i < to || i >= to + n)
            sub->m_pData[i] = 0;
    return true;
}

bool SetPointer(BinaryObject* object, EditReader& r)
{
    const uint32 pointerHash = r.U32(), pointerBits = r.U32(), pointerOffset = r.U32(), pointeeHash = r.U32(),
                 pointeeOffset = r.U32();
    if (!r.m_ok)
        return false;
    const bool verbose = ResourceOptions::OutputBinaryObjectLog().Get();
    const uint32 log = GetBinObjLogId();
    BinaryObjectSubSection* pointee = FindSub(object, pointeeHash);
    if (!pointee && pointeeOffset != 0)
    {
        if (verbose)
            TraceLogPrintf(log, "SetPointer: cannot find pointee sub section with hash '%d'", int(pointeeHash));
        return false;
    }
    if (!pointee && !(pointee = CreateSub(object, pointeeHash)))
    {
        if (verbose)
            TraceLogPrintf(log, "SetPointer: unable to create pointee sub section with hash '%d' on demand",
                           int(pointeeHash));
        return false;
    }
    if (pointee->m_size < pointeeOffset / 8)
    {
        if (verbose)
            TraceLogPrintf(log, "SetPointer: pointee sub section with hash '%d' is smaller (%d bytes) than the pointee offset (%d bits)",
                           int(pointeeHash), int(pointee->m_size), int(pointeeOffset));
        return false;
    }
    BinaryObjectSubSection* pointer = FindSub(object, pointerHash);
    if (!pointer && !(pointer = CreateSub(object, pointerHash)))
    {
        if (verbose)
            TraceLogPrintf(log, "SetPointer: error creating pointer sub section with hash '%d'", int(pointerHash));
        return false;
    }
    if (!ResizeSub(object, pointer, pointerBits))
    {
        if (verbose)
            TraceLogPrintf(log, "SetPointer: error resizing sub section with hash '%d' to %d bits", int(pointerHash),
                           int(pointerBits));
        return false;
    }
    if (uint64(pointer->m_size) < uint64(pointerOffset / 8) + 4 || !pointer->m_pData)
    {
        if (verbose)
            TraceLogPrintf(log,
                           "SetPointer: the pointer sub section with hash '%d' is smaller (%d bytes) than the pointer "
                           "offset (%d bits) + pointer size",
                           int(pointerHash), int(pointer->m_size), int(pointerOffset));
        return false;
    }
    const uint32 address = uint32(uintptr_t(pointee->m_pData ? pointee->m_pData + pointeeOffset / 8 : nullptr));
    std::memcpy(pointer->m_pData + pointerOffset / 8, &address, 4);
    return true;
}

struct ResourceReference
{
    uint32 hash, sectionBits, bitOffset, bitSize, sectionType, id, referenceType;
};

// Checks a reference and works out the value it writes.
bool ResolveReference(BinaryObject* object, const ResourceReference& ref, uint32& value)
{
    ResolveSection* handler = nullptr;
    if (ref.referenceType != 4)
    {
        if (ref.sectionType >= NUM_SECTION_TYPES)
        {
            DisableLiveEdit(object, "SetRTResourceObject failed because the passed in type (%d) is not a valid section type!",
                            int(ref.sectionType));
            return false;
        }
        handler = GetSectionHandler(ref.sectionType);
        if (!handler)
        {
            DisableLiveEdit(object,
                            "SetRTResourceObject failed because the passed in section type (%d) doesn't have a valid "
                            "ResolveSection* handler!",
                            int(ref.sectionType));
            return false;
        }
    }
    switch (ref.referenceType)
    {
    case 1:
    case 4:
        if (ref.bitSize != 16 && ref.bitSize != 32)
        {
            DisableLiveEdit(object, "bitSize == 16 || bitSize == 32");
            return false;
        }
        break;
    case 2:
    case 3:
        if (ref.bitSize != 32)
        {
            DisableLiveEdit(object, "Cannot write a resource pointer that isn't %d bits in size, only 32-bits is supported!",
                            int(ref.bitSize));
            return false;
        }
        if (ref.bitOffset & 31)
        {
            DisableLiveEdit(object, "Cannot write a resource pointer to an offset that isn't aligned on 32 bits");
            return false;
        }
        break;
    default:
        DisableLiveEdit(object, "Encountered unknown rtResourceType value \"%d\" while resolving resource reference",
                        int(ref.referenceType));
        return false;
    }
    if (ref.referenceType == 4)
    {
        value = ref.id;
        return true;
    }
    const int32 rtr = handler->FindResource(ref.id);
    if (rtr == INVALID_RTRID && ref.referenceType != 3)
    {
        DisableLiveEdit(object, "Unable to find the resource with id \"%d\" and section type \"%d\"", int(ref.id),
                        int(ref.sectionType));
        return false;
    }
    if (ref.referenceType == 1)
        value = uint32(rtr);
    else
        value = rtr == INVALID_RTRID ? 0 : uint32(uintptr_t(handler->GetBaseResourcePointer(rtr)));
    return true;
}

bool ReadReference(EditReader& r, ResourceReference& ref)
{
    ref.hash = r.U32();
    ref.sectionBits = r.U32();
    ref.bitOffset = r.U32();
    ref.bitSize = r.U32();
    ref.sectionType = r.U32();
    ref.id = r.U32();
    ref.referenceType = r.U8();
    return r.m_ok;
}

bool SetRTResourceObject(BinaryObject* object, EditReader& r)
{
    ResourceReference ref;
    uint32 value = 0;
    if (!ReadReference(r, ref) || !ResolveReference(object, ref, value))
        return false;
    BinaryObjectSubSection* sub = FindOrCreateSized(object, ref.hash, ref.sectionBits);
    if (!sub || !sub->m_pData || (uint64(ref.bitOffset) + ref.bitSize + 7) / 8 > sub->m_size)
        return false;
    uint8* at = sub->m_pData + ref.bitOffset / 8;
    if (ref.bitSize == 16)
    {
        const uint16 v = uint16(value);
        std::memcpy(at, &v, 2);
    }
    else
        std::memcpy(at, &value, 4);
    return true;
}

uint32 ResourceStateOf(const BinaryObject* object)
{
    if (object->m_flags & BinaryObject::kFlagLoaded)
        return kResourceStateLoaded;
    return (object->m_flags & BinaryObject::kFlagRelocated) ? kResourceStateRelocated : kResourceStateOther;
}

bool RuntimeCallback(BinaryObject* object, EditReader& r, const uint8* message)
{
    const uint32 changedHash = r.U32(), changedOffset = r.U32(), changedBits = r.U32(), parentHash = r.U32(),
                 parentOffset = r.U32();
    const uint8 type = r.U8();
    const char* name = r.Text();
    if (!r.m_ok || !name)
        return false;
    const bool preChange = type == kChangePreModify || type == kChangePreInsert || type == kChangePreDelete;
    BinaryObjectCallback* callback = BinaryObjectCallbacks::Get().FindCallbackByName(name);
    if (!callback)
    {
        DisableLiveEdit(object, "warning: the runtime callback \"%s\" defined in VUV isn't registered in the runtime!", name);
        return false;
    }
    BinaryObjectSubSection* changed = FindSub(object, changedHash);
    BinaryObjectSubSection* parent = FindSub(object, parentHash);
    if ((!changed || !parent) && !preChange)
    {
        DisableLiveEdit(object, "while processing the runtime callback request, the sub-section #0x%08x# doesn't exist!",
                        unsigned(changed ? parentHash : changedHash));
        return false;
    }
    if (parent && parentOffset / 8 >= parent->m_size && parent->m_size)
    {
        DisableLiveEdit(object,
                        "while processing the runtime callback request, the callback item offset (bitoffset='%d') does "
                        "not fit in the sub-section #0x%08x#!",
                        int(parentOffset), unsigned(parentHash));
        return false;
    }
    if (changed && (uint64(changedOffset) + changedBits + 7) / 8 > changed->m_size)
    {
        DisableLiveEdit(object,
                        "while processing the runtime callback request, the changed block (bitoffset='%d', bitsize='%d') "
                        "does not fit into the sub-section #0x%08x#!",
                        int(changedOffset), int(changedBits), unsigned(changedHash));
        return false;
    }
    if (callback->m_function)
        callback->m_function(name, type, 0, message, ResourceStateOf(object),
                             changed && changed->m_pData ? changed->m_pData + changedOffset / 8 : nullptr,
                             changedOffset & 7, changedBits,
                             parent && parent->m_pData ? parent->m_pData + parentOffset / 8 : nullptr, parentOffset & 7);
    return true;
}

bool DynamicDataItemChanged(BinaryObject* object, EditReader& r)
{
    const uint32 hash = r.U32(), offset = r.U32(), nameHash = r.U32();
    const uint8 change = r.U8();
    if (!r.m_ok)
        return false;
    BinaryObjectSubSection* sub = FindSub(object, hash);
    if (!sub)
    {
        DisableLiveEdit(object,
                        "cannot determine the offset of the changed dynamic VUV data object. The sub section #0x%08x# "
                        "doesn't exist!",
                        unsigned(hash));
        return false;
    }
    if (offset >= sub->m_size)
    {
        DisableLiveEdit(object,
                        "while processing a dynamic VUV data change, the start offset '%d' does not fit into the "
                        "sub-section #0x%08x#!",
                        int(offset), unsigned(hash));
        return false;
    }
    static const char* const kChanges[] = {"item changed", "item got added to the sparse data set",
                                           "item got removed from the sparse data set"};
    // The design-data tools' registry of dynamic items hears of it; until it
    // exists the change is logged.
    TraceLogPrintf(GetBinObjLogId(), "Dynamic data item 0x%08x at %p: %s", unsigned(nameHash),
                   static_cast<void*>(sub->m_pData ? sub->m_pData + offset : nullptr),
                   change >= 1 && change <= 3 ? kChanges[change - 1] : "unknown change");
    return true;
}

VUVDataSection* VUVHandler()
{
    return static_cast<VUVDataSection*>(GetSectionHandler(SECTION_VUV_DATA));
}
} // namespace

uint32 GetCurrentResourceId()
{
    return s_currentResourceId;
}

void SetCurrentResourceId(uint32 id)
{
    s_currentResourceId = id;
}

bool ApplyMessage(const uint8* message, uint32 length)
{
    const uint32 log = GetResolveLogId();
    if (!message || length < 16)
    {
        TraceLogPrintf(log, "Live edit message of %u bytes is too short; ignored", unsigned(length));
        return false;
    }
    uint16 id, payloadLength;
    uint32 kind;
    std::memcpy(&id, message, 2);
    std::memcpy(&payloadLength, message + 2, 2);
    std::memcpy(&kind, message + 4, 4);
    if (id != kMsgRealTimeEdit || uint32(payloadLength) + 8 > length || payloadLength < 8)
    {
        TraceLogPrintf(log, "Live edit message (id %u, %u payload bytes in %u) is malformed; ignored", unsigned(id),
                       unsigned(payloadLength), unsigned(length));
        return false;
    }
    EditReader r(message + 8, payloadLength);
    r.U32(); // batch id
    const uint32 resourceId = r.U32();
    VUVDataSection* vuv = VUVHandler();
    if (!vuv)
        return false;
    if (kind == kIntroduceResource)
    {
        const uint32 hash = r.U32();
        const uint16 version = r.U16();
        const uint8 resourceType = r.U8();
        if (!r.m_ok)
            return false;
        const bool exists = VUVDataSection::GetData(resourceId) || VUVDataSection::IsResident(resourceId);
        const bool made = exists ? vuv->ReplaceToolResource(resourceId, resourceType, version, 0, 0, 0)
                                 : vuv->CreateToolResource(resourceId, resourceType, version, 0, 0, 0);
        if (!made)
        {
            TraceLogPrintf(log, exists ? "IntroduceResource failed because the resource failed to reset (resourceId=%d, resourceType=%d, versionID=%d)"
                                       : "IntroduceResource failed because the resource failed to create (resourceId=%d, resourceType=%d, versionID=%d)",
                           int(resourceId), int(resourceType), int(version));
            return false;
        }
        BinaryObject** slot = VUVDataSection::GetBinaryObjectSlot(resourceId);
        if (!slot || !*slot)
            VUVDataSection::CreateBinaryObject(resourceId, hash);
        return true;
    }
    if (kind == kIntroducedResourceReady)
    {
        if (!VUVDataSection::IsResident(resourceId))
        {
            TraceLogPrintf(log, "IntroducedResourceReady failed because the resource is not loaded (resourceId=%d)",
                           int(resourceId));
            return false;
        }
        if (!VUVDataSection::Reannounce(resourceId))
        {
            TraceLogPrintf(log, "IntroducedResourceReady failed because the resource could not be marked ready (resourceId=%d)",
                           int(resourceId));
            return false;
        }
        return true;
    }
    BinaryObject** slot = VUVDataSection::GetBinaryObjectSlot(resourceId);
    BinaryObject* object = slot ? *slot : nullptr;
    if (!object)
    {
        TraceLogPrintf(log, "cannot find binary object for resource id \"%d\". Did you enable the debug info in the build settings?",
                       int(resourceId));
        return false;
    }
    // Once disabled, edits of this resource succeed without changing anything.
    if (object->m_flags & BinaryObject::kFlagLiveEditDisabled)
        return true;
    SetCurrentResourceId(resourceId);
    bool ok = false;
    switch (kind)
    {
    case kSetBinary:
        ok = SetBinary(object, r);
        if (!ok)
            TraceLogPrintf(log, "SetBinary failed (resourceId=%d)", int(resourceId));
        break;
    case kCreateSubSection:
    {
        const uint32 hash = r.U32();
        ok = r.m_ok && CreateSub(object, hash) != nullptr;
        break;
    }
    case kRemoveSubSection:
    {
        const uint32 hash = r.U32();
        ok = r.m_ok && RemoveSub(object, hash);
        break;
    }
    case kResizeSubSection:
    {
        const uint32 hash = r.U32();
        r.U32(); // old bit size
        const uint32 newBits = r.U32();
        if (!r.m_ok)
            break;
        BinaryObjectSubSection* sub = FindSub(object, hash);
        if (!sub)
            DisableLiveEdit(object, "cannot resize sub-section #0x%08x# because it doesn't exist!", unsigned(hash));
        ok = sub && ResizeSub(object, sub, newBits);
        break;
    }
    case kMoveBinary:
        ok = MoveBinary(object, r);
        break;
    case kBeginChangeBlock:
    case kEndChangeBlock:
    case kHandled:
        ok = true;
        break;
    case kSetPointer:
        ok = SetPointer(object, r);
        if (!ok)
            TraceLogPrintf(GetBinObjLogId(), "SetPointer failed (resourceId=%d)", int(resourceId));
        break;
    case kSetRTResourceObject:
        ok = SetRTResourceObject(object, r);
        if (!ok)
            TraceLogPrintf(log, "SetRTResourceObject failed (resourceID=%d)", int(resourceId));
        break;
    case kRuntimeCallback:
        ok = RuntimeCallback(object, r, message);
        if (!ok)
            TraceLogPrintf(log, "RuntimeCallback failed (resourceId=%d)", int(resourceId));
        break;
    case kDynamicDataItemChanged:
        ok = DynamicDataItemChanged(object, r);
        break;
    default:
        TraceLogPrintf(log, "unknown/unsupported real time edit message (%d)!", int(kind));
        break;
    }
    if (!r.m_ok)
        TraceLogPrintf(log, "Live edit message (kind %u) for resource %u is shorter than its fields", unsigned(kind),
                       unsigned(resourceId));
    SetCurrentResourceId(0);
    return ok;
}

bool CheckReference(const uint8* message, uint32 length)
{
    if (length < 16)
        return false;
    uint16 payloadLength;
    std::memcpy(&payloadLength, message + 2, 2);
    if (uint32(payloadLength) + 8 > length)
        return false;
    EditReader r(message + 8, payloadLength);
    r.U32();
    const uint32 resourceId = r.U32();
    BinaryObject** slot = VUVDataSection::GetBinaryObjectSlot(resourceId);
    if (!slot || !*slot)
    {
        TraceLogPrintf(GetResolveLogId(),
                       "cannot find binary object for resource id \"%d\". Did you enable the debug info in the build settings?",
                       int(resourceId));
        return false;
    }
    ResourceReference ref;
    uint32 value = 0;
    SetCurrentResourceId(resourceId);
    const bool ok = ReadReference(r, ref) && ResolveReference(*slot, ref, value);
    SetCurrentResourceId(0);
    return ok;
}
} // namespace BinaryObjectEdit
} // namespace kiv
