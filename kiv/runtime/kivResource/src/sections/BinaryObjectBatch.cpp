// Live-edit batches: messages gathered per binary object until their change
// blocks close, then applied together; and switching live edit off.

#include "kivResource/BinaryObjectEdit.h"

#include "sections/BinaryObjectEditInternal.h"
#include "loader/ResourceLog.h"

#include "kivResource/BinaryObject.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/VUVDataSection.h"
#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/GUIComm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace BinaryObjectEdit
{
namespace
{
struct BatchSlot
{
    BinaryObject* object; // null: free
    uint32 batchId;
    uint32 depth;         // open change blocks
    Array<uint8>* bytes;  // messages, each on a 4-byte boundary
};

BatchSlot* s_slots = nullptr;
uint32 s_numSlots = 0;

uint32 BatchTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/BinaryObject/BatchBuffer");
    return s_tag;
}

bool MakeSlots(uint32 count)
{
    BatchSlot* slots = static_cast<BatchSlot*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), count * sizeof(BatchSlot), BatchTag()));
    if (!slots)
        return false;
    for (uint32 i = 0; i < count; ++i)
        slots[i] = i < s_numSlots ? s_slots[i] : BatchSlot{nullptr, 0, 0, nullptr};
    if (s_slots)
        KIV_FREE(Alloc::GetDefaultAllocator(), s_slots);
    s_slots = slots;
    s_numSlots = count;
    return true;
}

BatchSlot* SlotFor(BinaryObject* object)
{
    for (uint32 i = 0; i < s_numSlots; ++i)
        if (s_slots[i].object == object)
            return &s_slots[i];
    for (uint32 i = 0; i < s_numSlots; ++i)
    {
        if (s_slots[i].object)
            continue;
        if (!s_slots[i].bytes)
        {
            s_slots[i].bytes = KIV_NEW(Array<uint8>, BatchTag(), BatchTag());
            if (!s_slots[i].bytes || !s_slots[i].bytes->reserve(64))
                return nullptr;
            TraceLogPrintf(GetBinObjLogId(), "Creating new batch buffer at slot index %d", int(i));
        }
        s_slots[i].object = object;
        return &s_slots[i];
    }
    const uint32 grown = s_numSlots ? s_numSlots * 2 : kInitialBatchSlots;
    TraceLogPrintf(GetResolveLogId(), "Enlarging number of batch buffer slots from %d to %d", int(s_numSlots),
                   int(grown));
    if (!MakeSlots(grown))
        return nullptr;
    return SlotFor(object);
}

uint32 MessageKind(const uint8* m)
{
    uint32 kind;
    std::memcpy(&kind, m + 4, 4);
    return kind;
}

void SetMessageKind(uint8* m, uint32 kind)
{
    std::memcpy(m + 4, &kind, 4);
}

uint32 MessageSize(const uint8* m)
{
    uint16 length;
    std::memcpy(&length, m + 2, 2);
    return (8u + length + 3u) & ~3u;
}

uint8 CallbackType(const uint8* m)
{
    // Runtime callback: batch, resource, five words, then the type byte.
    return m[8 + 28];
}

bool IsPreChange(uint8 type)
{
    return type == kChangePreModify || type == kChangePreInsert || type == kChangePreDelete;
}

// Applies the runtime callbacks of [first, end) of one group (pre or post).
void ApplyCallbacks(uint8* first, uint8* end, bool pre)
{
    for (uint8* m = first; m < end; m += MessageSize(m))
        if (MessageKind(m) == kRuntimeCallback && MessageSize(m) > 8 + 28 && IsPreChange(CallbackType(m)) == pre)
        {
            ApplyMessage(m, uint32(end - m));
            SetMessageKind(m, kHandled);
        }
}

void ApplyBatch(BatchSlot& slot)
{
    uint8* begin = slot.bytes->data();
    uint8* end = begin + slot.bytes->size();
    // Every reference must resolve, or nothing of the batch is applied.
    bool valid = true;
    for (uint8* m = begin; m < end && valid; m += MessageSize(m))
        if (MessageKind(m) == kSetRTResourceObject)
            valid = CheckReference(m, uint32(end - m));
    if (valid)
    {
        uint8* held = nullptr; // start of the held change block
        uint32 open = 0;
        for (uint8* m = begin; m < end; m += MessageSize(m))
        {
            const uint32 kind = MessageKind(m);
            if (kind == kBeginChangeBlock)
            {
                uint32 flags = 0;
                if (MessageSize(m) >= 20)
                    std::memcpy(&flags, m + 16, 4);
                if (held)
                    ++open;
                else if (flags & 0x2)
                {
                    held = m;
                    open = 1;
                    // Its end: the matching EndChangeBlock, nested blocks counted.
                    uint32 depth = 0;
                    uint8* blockEnd = end;
                    for (uint8* n = m; n < end; n += MessageSize(n))
                    {
                        const uint32 k = MessageKind(n);
                        depth += k == kBeginChangeBlock ? 1 : 0;
                        if (k == kEndChangeBlock && --depth == 0)
                        {
                            blockEnd = n;
                            break;
                        }
                    }
                    ApplyCallbacks(m, blockEnd, true);
                }
                continue;
            }
            if (kind == kEndChangeBlock)
            {
                if (held && --open == 0)
                {
                    ApplyCallbacks(held, m, false);
                    held = nullptr;
                }
                continue;
            }
            if (kind == kHandled || (kind == kRuntimeCallback && held))
                continue;
            ApplyMessage(m, uint32(end - m));
        }
    }
    slot.bytes->clear();
    slot.object = nullptr;
    slot.depth = 0;
    slot.batchId = 0;
}

void LogMessage(const uint8* m, uint32 length)
{
    if (!ResourceOptions::OutputBinaryObjectLog().Get() || length < 16)
        return;
    uint32 resourceId;
    std::memcpy(&resourceId, m + 12, 4);
    TraceLogPrintf(GetBinObjLogId(), "0x%04x: kind %u (resourceId=%d)", 0u, unsigned(MessageKind(m)), int(resourceId));
}
} // namespace

void Startup()
{
    if (!s_slots)
        MakeSlots(kInitialBatchSlots);
    if (g_guiComm)
        g_guiComm->AddCallback(&Receive);
}

void Shutdown()
{
    if (g_guiComm)
        g_guiComm->RemoveCallback(&Receive);
    for (uint32 i = 0; i < s_numSlots; ++i)
    {
        KIV_ASSERT_MSG(!s_slots[i].object, "!IsLocked()");
        if (s_slots[i].bytes)
            KIV_DELETE(s_slots[i].bytes);
    }
    if (s_slots)
        KIV_FREE(Alloc::GetDefaultAllocator(), s_slots);
    s_slots = nullptr;
    s_numSlots = 0;
}

uint32 GetNumOpenBatches()
{
    uint32 n = 0;
    for (uint32 i = 0; i < s_numSlots; ++i)
        n += s_slots[i].object ? 1 : 0;
    return n;
}

uint32 GetNumBatchSlots()
{
    return s_numSlots;
}

int Receive(const SkarnGuiMsg* msg, const void* payload)
{
    if (!msg || msg->id != kMsgRealTimeEdit)
        return kGUICallbackNotMine;
    const uint32 length = payload ? msg->length : 0;
    // The message as one block: header, then the payload.
    uint8 stack[512];
    Array<uint8> heap(BatchTag());
    uint8* m = stack;
    if (8 + length > sizeof(stack))
    {
        if (!heap.reserve(8 + length))
            return kGUICallbackHandled;
        for (uint32 i = 0; i < 8 + length; ++i)
            heap.push_back(0);
        m = heap.data();
    }
    std::memcpy(m, &msg->id, 2);
    std::memcpy(m + 2, &msg->length, 2);
    std::memcpy(m + 4, &msg->type, 4);
    if (length)
        std::memcpy(m + 8, payload, length);
    if (length < 8)
    {
        TraceLogPrintf(GetResolveLogId(), "Live edit message of %u payload bytes is too short; ignored", unsigned(length));
        return kGUICallbackHandled;
    }
    uint32 batchId, resourceId;
    std::memcpy(&batchId, m + 8, 4);
    std::memcpy(&resourceId, m + 12, 4);
    LogMessage(m, 8 + length);
    if (batchId == 0)
    {
        ApplyMessage(m, 8 + length);
        return kGUICallbackHandled;
    }
    BinaryObject** objectSlot = VUVDataSection::GetBinaryObjectSlot(resourceId);
    BinaryObject* object = objectSlot ? *objectSlot : nullptr;
    if (!object)
    {
        TraceLogPrintf(GetResolveLogId(),
                       "cannot find binary object for resource id \"%d\". Did you enable the debug info in the build settings?",
                       int(resourceId));
        return kGUICallbackHandled;
    }
    if (!s_slots)
        MakeSlots(kInitialBatchSlots);
    BatchSlot* slot = SlotFor(object);
    if (!slot)
        return kGUICallbackHandled;
    slot->batchId = batchId;
    const uint32 size = (8 + length + 3) & ~3u;
    if (!slot->bytes->reserve(slot->bytes->size() + size))
        return kGUICallbackHandled;
    for (uint32 i = 0; i < size; ++i)
        slot->bytes->push_back(i < 8 + length ? m[i] : 0);
    const uint32 kind = msg->type;
    if (kind == kBeginChangeBlock)
        ++slot->depth;
    else if (kind == kEndChangeBlock && slot->depth > 0)
        --slot->depth;
    if (slot->depth == 0)
        ApplyBatch(*slot);
    return kGUICallbackHandled;
}

void DisableLiveEdit(BinaryObject* object, const char* format, ...)
{
    if (!object || (object->m_flags & BinaryObject::kFlagLiveEditDisabled))
        return;
    object->m_flags |= BinaryObject::kFlagLiveEditDisabled;
    char reason[kMaxReasonMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    const uint32 resourceId = GetCurrentResourceId();
    TraceLogPrintf(GetResolveLogId(), "===> Disabling live edit for resource id \"%d\"!\n    Reason = \"%s\"\n",
                   int(resourceId), reason);
    if (GUIComm* link = GUIComm::GetConnected())
    {
        uint8 payload[8 + kMaxReasonMessageSize];
        const uint32 batch = 0xFFFFFFFFu;
        std::memcpy(payload, &batch, 4);
        std::memcpy(payload + 4, &resourceId, 4);
        const uint32 n = uint32(std::strlen(reason)) + 1;
        std::memcpy(payload + 8, reason, n);
        link->SendMessage(kMsgRealTimeEdit, kLiveEditDisabled, uint16(8 + n), payload);
    }
}
} // namespace BinaryObjectEdit
} // namespace kiv
