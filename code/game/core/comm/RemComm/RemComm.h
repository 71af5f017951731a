#pragma once
// RemComm: the development build's remote command channel to the automated
// test tool, as a transport-independent base: message callbacks, the store of
// received messages (dispatched once per frame) and the transport interface
// its platform implementation provides (win32/Win32RemComm.h).
//
// Wire format, both directions: a 12-byte AppMsgHeader of three little-endian
// 32-bit words {origin, type, payload length}, then the payload. Origin 1 is
// the test tool, 2 the game. Messages the game receives carry fewer than
// 32768 payload bytes; every length from the socket is checked, and a bad one
// drops that client with one log line (the game goes on).

#include "kivSys/Types.h"

struct AppMsgHeader
{
    kiv::uint32 m_origin;
    kiv::uint32 m_type;
    kiv::uint32 m_length;
};
static_assert(sizeof(AppMsgHeader) == 12, "the wire header is three 32-bit words");

class RemComm
{
public:
    enum
    {
        s_maxCallbacks = 32,
        // Received payloads are below this size.
        s_maxMsgSize = 32768,
        // Bytes of the received-message store.
        kStoreSize = 32768,
    };
    enum CallbackResult
    {
        kConsumed = 1,
        kKeepForDispatch = 2,
    };
    // (header, payload or null) -> kConsumed, kKeepForDispatch, anything else: not mine.
    typedef int (*Callback)(const AppMsgHeader& header, const void* payload);

    explicit RemComm(kiv::uint16 port);
    virtual ~RemComm();
    RemComm(const RemComm&) = delete;
    RemComm& operator=(const RemComm&) = delete;

    // Creates the socket and starts listening; false when that failed (the
    // channel then stays unconnected).
    virtual bool Start() = 0;
    // Main thread, once per frame: empties the store, sends what is queued and
    // receives what has arrived, calling OnMessage per complete message.
    virtual void Update() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool CreateSocket() = 0;
    virtual void ListenAndAccept() = 0;
    virtual void Disconnect() = 0;
    // The free end of the upload buffer and its size.
    virtual kiv::uint8* GetUploadSpace(kiv::uint32* freeBytes) = 0;
    virtual void CommitUpload(kiv::uint32 bytesUsed) = 0;
    // Sends everything queued; a failure disconnects the client.
    virtual void Flush() = 0;
    // Appends a message to the upload buffer (flushing first when it does not
    // fit); false when not connected or the message can never fit.
    virtual bool QueueMessage(const AppMsgHeader& header, const void* payload) = 0;

    // A null function is not added; at most s_maxCallbacks.
    void AddCallback(Callback fn);
    // The last entry takes the removed one's place.
    void RemoveCallback(Callback fn);
    // Calls the callbacks in registration order until one consumes the
    // message; each that keeps it appends it to the store.
    void OnMessage(const AppMsgHeader& header, const void* payload);
    // The stored messages in arrival order: header, and payload (null when
    // the length is 0). Null at the end.
    const AppMsgHeader* FirstMessage(const void** payload) const;
    const AppMsgHeader* NextMessage(const AppMsgHeader* header, const void** payload) const;
    void ClearMessages();

    // The port asked for at construction.
    kiv::uint16 GetPort() const { return m_port; }
    // The id of the "RemComm" trace channel (under "MIPO Comm").
    static kiv::uint32 GetLogId();

protected:
    kiv::uint16 m_port;
    kiv::uint32 m_numCallbacks;
    Callback m_callbacks[s_maxCallbacks];
    // Stored messages: header words then the payload, each record starting on
    // a 4-byte boundary.
    alignas(4) kiv::uint8 m_store[kStoreSize];
    kiv::uint32 m_storeEnd;
};

// Writes one line on the "RemComm" channel.
void RemCommLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
