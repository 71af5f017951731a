#pragma once
// kiv::GUIFrameReader: cuts the tool link's byte stream into messages. Bytes
// arrive in whatever pieces the socket delivers (a header split over reads,
// two messages in one read); the reader keeps the partial message and hands
// out each whole one. A header whose length is not below 32768 is malformed:
// the stream cannot be resynchronised after it, so the reader stops there.
//
//   uint32 used = 0;
//   while (used < n)
//   {
//       uint32 step = 0;
//       const GUIFrameReader::Result r = reader.Take(bytes + used, n - used, step);
//       used += step;
//       if (r == GUIFrameReader::kMessage) Dispatch(&reader.GetHeader(), reader.GetPayload());
//       else if (r == GUIFrameReader::kMalformed) { close the connection; break; }
//   }

#include "kivSys/GUIComm.h"
#include "kivSys/Types.h"

namespace kiv
{
class GUIFrameReader
{
public:
    enum Result
    {
        kNeedMore = 0,  // every byte given was taken; no whole message yet
        kMessage = 1,   // a whole message is ready (GetHeader / GetPayload)
        kMalformed = 2, // the header's length is out of range; stop reading
    };

    GUIFrameReader();

    // Takes bytes from `bytes` (up to `length`) into the pending message and
    // stores how many it took in `consumed`. After kMessage the message stays
    // readable until the next Take; after kMalformed every Take answers
    // kMalformed and takes nothing until Reset.
    Result Take(const uint8* bytes, uint32 length, uint32& consumed);
    void Reset();

    const SkarnGuiMsg& GetHeader() const { return m_header; }
    // The payload, or null when the message's length is 0.
    const uint8* GetPayload() const { return m_header.length ? m_payload : nullptr; }

private:
    enum State
    {
        kStateHeader,
        kStatePayload,
        kStateBroken,
    };

    State m_state;
    bool m_ready; // the previous Take returned a message
    uint32 m_have; // bytes of the header or payload gathered so far
    uint8 m_headerBytes[sizeof(SkarnGuiMsg)];
    SkarnGuiMsg m_header;
    alignas(4) uint8 m_payload[GUIComm::kMaxReceiveLength];
};
} // namespace kiv
