#pragma once
// GUIComm: the development build's link to the PC tool. The tool starts the
// game with the command line "GUI", connects over TCP and then trades small
// framed messages with it. This base class holds what every link shares: the
// callback table through which modules receive messages, the messages that
// callbacks keep for the rest of an update, and the upload buffer that batches
// everything sent during a frame. The socket half (Win32GUIComm, in the tool
// link module) connects, flushes and receives.
//
//   if (GUIComm* link = GUIComm::GetConnected())
//       link->SendMessage(55, 1, 0, nullptr);
//
// Until a link exists and is connected every sender sees "not connected" and
// sends nothing, which is how the shipping build runs. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
// The 8-byte header in front of every message, both directions, little-endian,
// no padding between messages on the wire.
struct SkarnGuiMsg
{
    uint16 id;     // message identifier
    uint16 length; // payload bytes after the header (0 = none)
    uint32 type;   // sub-command or argument, per message family
};
static_assert(sizeof(SkarnGuiMsg) == 8, "tool-link header layout");

// Answers of a message callback.
enum
{
    kGUICallbackNotMine = 0, // try the next callback
    kGUICallbackHandled = 1, // stop
    kGUICallbackKeep = 2,    // keep a copy for the rest of this update and go on
};

class GUIComm
{
public:
    enum
    {
        kMaxCallbacks = 32,
        kUploadBytes = 16 * 1024,
        kDeferredBytes = 32768,
        kMaxReceiveLength = 32768, // a received payload is shorter than this
        kReservedUploadSpace = 3072,
        kMaxLinkHooks = 4,
    };

    // (header, payload or null when length is 0) -> kGUICallback*.
    typedef int (*Callback)(const SkarnGuiMsg* msg, const void* payload);

    GUIComm();
    // Releases nothing: the connection lives until the process ends.
    virtual ~GUIComm();

    // Blocking connection and handshake; returns IsConnected(). The argument
    // is not used: the command line the tool sends goes to the game shell.
    virtual bool Connect(char* commandLine) = 0;
    // Once per frame: sends what was queued, then receives and dispatches.
    // Does nothing while not connected.
    virtual void Update() = 0;
    virtual bool IsConnected() const { return m_connected; }
    // The free tail of the upload buffer; `bytesFree` = 16384 - fill.
    virtual uint8* GetUploadSpace(uint32& bytesFree);
    // Adds `bytesUsed` (whole messages written into GetUploadSpace's space;
    // 0 or at least one header) to the fill.
    virtual void CommitUpload(uint32 bytesUsed);
    // Sends the filled part of the upload buffer and empties it (blocking).
    virtual void FlushUpload() = 0;
    // Appends one message, flushing first when it would not fit. False when
    // not connected or when the message can never fit (payload of 16376 bytes
    // or more).
    virtual bool QueueMessage(const SkarnGuiMsg* msg, const void* payload);

    // Build the header and queue; both answer true whatever the queue did.
    bool SendMessage(uint16 id, uint32 type, uint16 length, const void* payload);
    bool SendMessage(uint16 id, uint32 type);

    // Appends a callback (null ignored; a full table asserts and refuses).
    void AddCallback(Callback callback);
    // Removes the first equal entry, moving the last entry into its slot.
    // Returns the index where the search stopped (the count when not found).
    int RemoveCallback(Callback callback);
    int GetNumCallbacks() const { return m_numCallbacks; }

    // Functions of other modules the link runs at two moments: connect hooks
    // once the tool has connected (after the handshake and its first
    // message), frame senders first in every connected update, before the
    // bulk senders, to send their per-frame state (the pad vibration effects
    // announce themselves both ways). At most kMaxLinkHooks of each kind; null
    // is ignored and a function already added is not added again.
    typedef void (*LinkHook)();
    void AddConnectHook(LinkHook hook);
    void RemoveConnectHook(LinkHook hook);
    void AddFrameSender(LinkHook hook);
    void RemoveFrameSender(LinkHook hook);

    // Walk of the messages kept (kGUICallbackKeep) during the current update.
    // Each returns the header or null at the end; `payload` is set to the
    // stored payload, or null when the length is 0.
    const SkarnGuiMsg* GetFirstDeferredMessage(const void*& payload) const;
    const SkarnGuiMsg* GetNextDeferredMessage(const SkarnGuiMsg* msg, const void*& payload) const;
    void ClearDeferredMessages() { m_deferredEnd = 0; }

    // Bytes of upload space that bulk senders leave free for ordinary messages.
    static uint32 GetReservedUploadSpace() { return kReservedUploadSpace; }
    uint32 GetUploadFill() const { return m_uploadOffset; }

    // The link when there is one and it is connected, else null.
    static GUIComm* GetConnected();

    // Hands one received message to the callbacks (message 4, the echo, is
    // answered here and goes to none). Public so the link's receive loop and
    // tests can drive it.
    void Dispatch(const SkarnGuiMsg* msg, const void* payload);

protected:
    // Empties the upload buffer after a flush.
    void ResetUpload() { m_uploadOffset = 0; }
    const uint8* GetUploadBuffer() const { return m_upload; }
    // Run by the socket half: once connected, and first in each update.
    void RunConnectHooks();
    void RunFrameSenders();

    bool m_connected;

private:
    void KeepMessage(const SkarnGuiMsg* msg, const void* payload);
    static void AddLinkHook(LinkHook* table, LinkHook hook);
    static void RemoveLinkHook(LinkHook* table, LinkHook hook);
    static void RunLinkHooks(const LinkHook* table);

    Callback m_callbacks[kMaxCallbacks];
    int m_numCallbacks;
    LinkHook m_connectHooks[kMaxLinkHooks];
    LinkHook m_frameSenders[kMaxLinkHooks];
    uint32 m_deferredEnd; // bytes used in m_deferred (0 = empty)
    uint32 m_uploadOffset;
    uint8 m_upload[kUploadBytes];
    alignas(4) uint8 m_deferred[kDeferredBytes];
};
} // namespace kiv

// The one link of the process, null until the start-up creates it.
extern kiv::GUIComm* g_guiComm;
