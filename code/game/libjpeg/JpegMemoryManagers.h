#pragma once
// libjpeg source and destination managers over memory the caller owns.
//
// Destination: output goes through a 4096-byte staging buffer from libjpeg's
// image pool; in measure-only mode bytes are only counted. A storing
// destination refuses a block that would pass its capacity: the block is
// neither stored nor counted and the destination remembers the overflow.
//
// Source: the whole buffer is offered at once; a request for more data than
// the buffer holds (a JPEG that ends early) is a fatal error, so the decode
// never reads past the buffer.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "kivSys/Types.h"

class JpegMemoryDestination
{
public:
    enum
    {
        kStagingBytes = 4096,
    };
    JpegMemoryDestination(kiv::uint8* buffer, kiv::uint32 capacity, bool measureOnly);
    void Attach(j_compress_ptr cinfo);

    kiv::uint32 GetBytesWritten() const { return m_bytesWritten; }
    bool HasOverflowed() const { return m_overflow; }

private:
    static void InitDestination(j_compress_ptr cinfo);
    static boolean EmptyOutputBuffer(j_compress_ptr cinfo);
    static void TermDestination(j_compress_ptr cinfo);
    void Store(const JOCTET* bytes, kiv::uint32 count);

    jpeg_destination_mgr m_pub; // first: libjpeg sees this record
    kiv::uint8* m_output;
    kiv::uint32 m_bytesWritten;
    kiv::uint32 m_capacity;
    bool m_measureOnly;
    bool m_overflow;
    JOCTET* m_staging;
};

class JpegMemorySource
{
public:
    JpegMemorySource(const kiv::uint8* data, kiv::uint32 size);
    void Attach(j_decompress_ptr cinfo);

private:
    static void InitSource(j_decompress_ptr cinfo);
    static boolean FillInputBuffer(j_decompress_ptr cinfo);
    static void SkipInputData(j_decompress_ptr cinfo, long numBytes);
    static void TermSource(j_decompress_ptr cinfo);

    jpeg_source_mgr m_pub; // first: libjpeg sees this record
    const kiv::uint8* m_data;
    kiv::uint32 m_size;
};
