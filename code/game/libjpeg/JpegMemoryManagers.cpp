#include "libjpeg/JpegMemoryManagers.h"

#include <jerror.h>

#include <cstring>

JpegMemoryDestination::JpegMemoryDestination(kiv::uint8* buffer, kiv::uint32 capacity, bool measureOnly)
    : m_output(buffer), m_bytesWritten(0), m_capacity(capacity), m_measureOnly(measureOnly), m_overflow(false),
      m_staging(nullptr)
{
    std::memset(&m_pub, 0, sizeof(m_pub));
    m_pub.init_destination = &InitDestination;
    m_pub.empty_output_buffer = &EmptyOutputBuffer;
    m_pub.term_destination = &TermDestination;
}

void JpegMemoryDestination::Attach(j_compress_ptr cinfo)
{
    m_bytesWritten = 0;
    m_overflow = false;
    cinfo->dest = &m_pub;
}

void JpegMemoryDestination::InitDestination(j_compress_ptr cinfo)
{
    JpegMemoryDestination* self = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    self->m_staging = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStagingBytes));
    self->m_pub.next_output_byte = self->m_staging;
    self->m_pub.free_in_buffer = kStagingBytes;
}

void JpegMemoryDestination::Store(const JOCTET* bytes, kiv::uint32 count)
{
    if (m_measureOnly)
    {
        m_bytesWritten += count;
        return;
    }
    if (m_overflow || count > m_capacity - m_bytesWritten)
    {
        m_overflow = true;
        return;
    }
    std::memcpy(m_output + m_bytesWritten, bytes, count);
    m_bytesWritten += count;
}

boolean JpegMemoryDestination::EmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegMemoryDestination* self = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    self->Store(self->m_staging, kStagingBytes);
    self->m_pub.next_output_byte = self->m_staging;
    self->m_pub.free_in_buffer = kStagingBytes;
    return TRUE;
}

void JpegMemoryDestination::TermDestination(j_compress_ptr cinfo)
{
    JpegMemoryDestination* self = reinterpret_cast<JpegMemoryDestination*>(cinfo->dest);
    const kiv::uint32 pending = kiv::uint32(kStagingBytes - self->m_pub.free_in_buffer);
    self->Store(self->m_staging, pending);
}

JpegMemorySource::JpegMemorySource(const kiv::uint8* data, kiv::uint32 size) : m_data(data), m_size(size)
{
    std::memset(&m_pub, 0, sizeof(m_pub));
    m_pub.init_source = &InitSource;
    m_pub.fill_input_buffer = &FillInputBuffer;
    m_pub.skip_input_data = &SkipInputData;
    m_pub.resync_to_restart = &jpeg_resync_to_restart;
    m_pub.term_source = &TermSource;
}

void JpegMemorySource::Attach(j_decompress_ptr cinfo)
{
    m_pub.next_input_byte = m_data;
    m_pub.bytes_in_buffer = m_size;
    cinfo->src = &m_pub;
}

void JpegMemorySource::InitSource(j_decompress_ptr)
{
}

boolean JpegMemorySource::FillInputBuffer(j_decompress_ptr cinfo)
{
    // Everything was offered at once: asking for more means the data end early.
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void JpegMemorySource::SkipInputData(j_decompress_ptr cinfo, long numBytes)
{
    if (numBytes <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    if (size_t(numBytes) > src->bytes_in_buffer)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    src->next_input_byte += numBytes;
    src->bytes_in_buffer -= size_t(numBytes);
}

void JpegMemorySource::TermSource(j_decompress_ptr)
{
}
