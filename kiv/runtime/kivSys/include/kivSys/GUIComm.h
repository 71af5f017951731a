#pragma once
// GUIComm: the development build's link to the PC tool. The engine talks to the
// tool through this interface; the concrete link lives in the development
// tools module, which registers its instance at start-up with SetInstance.
// With no instance registered the link counts as "not connected" and every
// caller skips its tool traffic, which is how the shipping build runs.
//
//   if (GUIComm* link = GUIComm::GetConnected())
//       link->SendMessage(55, 1, 0, nullptr);
//
// Every message travels with an 8-byte header: u16 message id, u16 payload
// length in bytes, u32 type. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
// The header in front of every message, both directions.
struct GUICommHeader
{
    uint16 messageId;
    uint16 payloadLength; // bytes after the header
    uint32 type;
};
static_assert(sizeof(GUICommHeader) == 8, "tool-link header layout");

class GUIComm
{
public:
    // A message handler: (header, payload) -> true when it took the message,
    // which ends the offer to later handlers.
    typedef bool (*Callback)(const GUICommHeader* header, const void* payload);

    virtual ~GUIComm() {}

    // Whether a PC tool is attached.
    virtual bool IsConnected() const = 0;
    // Queues one message: a header {messageId, length, type} and `length` bytes
    // of `payload` (may be null when length is 0). False when the message could
    // not be queued (not connected, no room).
    virtual bool SendMessage(uint16 messageId, uint32 type, uint16 length, const void* payload) = 0;
    // The one-word form: a message of type 0 whose payload is `value`. (A link
    // that overrides the form above brings this one back with
    // `using GUIComm::SendMessage;`.)
    bool SendMessage(uint16 messageId, uint32 value) { return SendMessage(messageId, 0, 4, &value); }
    // Direct access to the link's upload space, for senders that build their
    // packets in place: GetSendBuffer answers where to write and sets
    // `capacity` to the bytes available there (null and 0 when there is no
    // room); CommitSend then hands over the first `bytes` of it (header
    // included), 0 meaning nothing was written. Each GetSendBuffer is followed
    // by exactly one CommitSend before any other send.
    virtual uint8* GetSendBuffer(uint32& capacity) = 0;
    virtual void CommitSend(uint32 bytes) = 0;
    // Moves pending traffic once: sends what is queued and hands received
    // messages to the callbacks.
    virtual void Pump() = 0;
    // Registers / removes a message handler (removing one that is not
    // registered does nothing). False when the handler table is full.
    virtual bool AddCallback(Callback callback) = 0;
    virtual void RemoveCallback(Callback callback) = 0;

    // The registered link, or null. Registering replaces the previous one
    // (the caller keeps ownership; pass null before destroying it).
    static GUIComm* Get();
    static void SetInstance(GUIComm* link);
    // The registered link when it is connected, else null.
    static GUIComm* GetConnected();
};
} // namespace kiv
