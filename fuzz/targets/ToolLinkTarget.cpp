// Tool-link messages (development build): the byte stream from the PC tool
// is cut into messages by the link's frame reader, in pieces of the sizes a
// socket may deliver (from the input's own hash), and each message is read.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivGUIComm/GUIFrameReader.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    static std::unique_ptr<GUIFrameReader> s_reader(new GUIFrameReader);
    GUIFrameReader& reader = *s_reader;
    reader.Reset();
    uint32 hash = fuzz::InputHash(data, size);
    uint32 at = 0;
    uint32 sum = 0;
    while (at < size)
    {
        hash = hash * 1103515245u + 12345u;
        const uint32 piece = 1 + (hash >> 16) % 97;
        const uint32 length = piece < size - at ? piece : uint32(size - at);
        uint32 used = 0;
        while (used < length)
        {
            uint32 step = 0;
            const GUIFrameReader::Result r = reader.Take(data + at + used, length - used, step);
            if (step > length - used)
                fuzz::Finding("the frame reader took more bytes than it was given");
            used += step;
            if (r == GUIFrameReader::kMalformed)
                return 0;
            if (r == GUIFrameReader::kMessage)
            {
                const SkarnGuiMsg& header = reader.GetHeader();
                if (const uint8* payload = reader.GetPayload())
                    sum += payload[0] + payload[header.length - 1];
            }
            else if (step == 0)
                fuzz::Finding("the frame reader took nothing and wants more");
        }
        at += length;
    }
    return int(sum & 0);
}
