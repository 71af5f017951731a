#pragma once
// ThinCodec: in-memory JPEG encoding and decoding of screenshots over
// libjpeg's 6b interface, with the program's own memory source and
// destination managers. Pixels are rows of 32-bit values, top row first, no
// gap between rows: read as 0x??RRGGBB when encoding, written as 0xFFRRGGBB
// when decoding. Images wider than 4096 pixels are refused, and a decode
// refuses images taller than 4096 pixels before it allocates their pixels (a
// damaged header must not ask the game heap for a gigabyte).
//
// libjpeg's fatal errors never return into the library: the error exit logs
// the message and jumps back into the operation, which releases what it
// holds and fails (null or 0). Damaged data therefore fails cleanly with a
// logged line; warnings are logged and the work goes on.

#include "kivSys/Types.h"

namespace kiv
{
class Allocator;
}

class ThinCodec
{
public:
    enum
    {
        kMaxWidth = 4096,
        kMaxDecodeHeight = 4096,
        // libjpeg's default quality, used by CompressInto and GetCompressedSize.
        kDefaultQuality = 75,
    };

    // Encodes at `quality` (0..100) into a new buffer of exactly the encoded
    // size (memory tag "SCREENSHOTS"; the caller frees it with the default
    // allocator) and stores the size in *outSize. Null (size 0) on failure.
    static kiv::uint8* Compress(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height,
                                kiv::uint32* outSize, int quality);
    // Encodes at the default quality into the caller's buffer; returns the
    // bytes written, or 0 when the image does not fit into `capacity` or fails.
    static kiv::uint32 CompressInto(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height,
                                    kiv::uint8* buffer, kiv::uint32 capacity);
    // The size CompressInto would produce (0 on failure).
    static kiv::uint32 GetCompressedSize(const kiv::uint32* pixels, kiv::uint32 width, kiv::uint32 height);
    // Decodes a JPEG held in memory into width x height pixels from
    // `allocator` (null: the default allocator under "SCREENSHOTS"). Null when
    // the data are not a JPEG, are damaged or end early, or the image is too wide.
    static kiv::uint32* Decompress(const kiv::uint8* data, kiv::uint32 size, kiv::uint32* outWidth,
                                   kiv::uint32* outHeight, kiv::Allocator* allocator);
};

// The memory tag of screenshot buffers ("SCREENSHOTS"), registered on first use.
kiv::uint32 GetScreenshotsMemTag();
