#pragma once
// Live edit of design data: the PC tool's real-time edit messages (tool-link
// message 32) applied to the binary object of the named VUV resource, so
// that VUVDataSection::GetData hands out the edited data; named runtime
// callbacks react to the changes. Messages with a batch id are gathered per
// binary object and applied together when their change blocks close. An edit
// that cannot be applied safely switches live edit off for that resource with
// a logged reason, which the tool is told (kind 8). Every field is checked
// against the bytes that arrived. Development build; main thread.
//
// A message: 8-byte header {u16 32, u16 payload length, u32 kind}, then the
// payload: u32 batch id (0: apply at once), u32 resource id, the kind's fields.

#include "kivSys/Types.h"

namespace kiv
{
struct BinaryObject;
struct SkarnGuiMsg;

namespace BinaryObjectEdit
{
enum : uint16
{
    kMsgRealTimeEdit = 32,
};
enum Kind : uint32
{
    kSetBinary = 1,
    kCreateSubSection = 2,
    kRemoveSubSection = 3,
    kResizeSubSection = 4,
    kMoveBinary = 5,
    kBeginChangeBlock = 6,
    kEndChangeBlock = 7,
    kLiveEditDisabled = 8,
    kSetPointer = 9,
    kSetRTResourceObject = 10,
    kRuntimeCallback = 11,
    kDynamicDataItemChanged = 12,
    kIntroduceResource = 13,
    kIntroducedResourceReady = 14,
    kHandled = 15,
};
enum : uint32
{
    kInitialBatchSlots = 8,
    kMaxReasonMessageSize = 1024,
};

// Registers the receiver with the tool link and makes the batch slots.
void Startup();
// Frees the batch slots (asserting no batch is open) and unregisters.
void Shutdown();
// The tool-link callback for message 32 (kGUICallbackHandled), else NotMine.
int Receive(const SkarnGuiMsg* msg, const void* payload);
// Applies one whole message (header and payload, `length` bytes) at once.
// False when it could not be applied (logged).
bool ApplyMessage(const uint8* message, uint32 length);
// Switches live edit off for `object` (nothing when null or off already):
// logs the reason and sends the tool a kind-8 message.
void DisableLiveEdit(BinaryObject* object, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Batches open at once (for tests) and the slot array's size.
uint32 GetNumOpenBatches();
uint32 GetNumBatchSlots();
} // namespace BinaryObjectEdit
} // namespace kiv
