#include "pc/MovieDecoder.h"

#include "kivFile/HostPath.h"
#include "kivMovie/Movie.h"
#include "kivMovie/MovieClock.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugPrintf.h"

#include <csetjmp>
#include <cstring>
#include <jpeglib.h>

namespace kiv
{
// libjpeg's state for one movie: one decompressor reused for every frame, and
// an error manager that returns to the frame's setjmp instead of exiting.
struct MovieJpegState
{
    jpeg_decompress_struct m_cinfo;
    jpeg_error_mgr m_errors;
    jmp_buf m_jump;
};

namespace
{
const uint32 kMovieRowBatch = 16; // rows handed to libjpeg per call

void MovieJpegErrorExit(j_common_ptr cinfo)
{
    MovieJpegState* state = reinterpret_cast<MovieJpegState*>(cinfo->client_data);
    longjmp(state->m_jump, 1);
}

void MovieJpegSilence(j_common_ptr)
{
}

// Reads `size` bytes at `offset`; false on a short read.
bool MovieReadAt(FILE* file, uint32 offset, void* out, uint32 size)
{
    return std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}
} // namespace

MovieDecoder* MovieDecoder::Open(const char* path, int32 trackId, IMovieClock* clock)
{
    MovieDecoder* movie = KIV_NEW(MovieDecoder, Movie::GetMemTag());
    if (!movie)
    {
        DebugPrintf("kivMovie: out of memory opening \"%s\"\n", path ? path : "");
        return nullptr;
    }
    movie->m_clock = clock ? clock : GetMovieClock();
    if (!movie->Load(path, trackId))
    {
        Close(movie);
        return nullptr;
    }
    movie->m_startTime = movie->m_clock->GetMicroseconds();
    movie->StartSound();
    return movie;
}

bool MovieDecoder::Load(const char* path, int32 trackId)
{
    if (!path || std::strlen(path) >= sizeof(m_path))
    {
        DebugPrintf("kivMovie: bad movie path\n");
        return false;
    }
    std::strcpy(m_path, path);
    char host[sizeof(m_path) + 64];
    if (ResolveHostPath(path, host, sizeof(host)))
        m_file = std::fopen(host, "rb");
    if (!m_file)
    {
        DebugPrintf("kivMovie: cannot open \"%s\"\n", path);
        return false;
    }
    long end = -1;
    if (std::fseek(m_file, 0, SEEK_END) == 0)
        end = std::ftell(m_file);
    if (end < 0 || uint64(end) > 0xFFFFFFFFu)
    {
        DebugPrintf("kivMovie: cannot read \"%s\"\n", path);
        return false;
    }
    const uint32 fileSize = uint32(end);
    Allocator* heap = Alloc::GetDefaultAllocator();
    const uint32 tag = Movie::GetMemTag();

    // The header says how large the index is; read it, then the whole index.
    uint8 headerBytes[sizeof(MovieFileHeader)];
    const char* error = "truncated header";
    uint32 indexSize = 0;
    if (fileSize >= sizeof(headerBytes) && MovieReadAt(m_file, 0, headerBytes, sizeof(headerBytes)))
    {
        // Only the index's extent is taken here; the parse checks every field.
        MovieFileHeader h;
        std::memcpy(&h, headerBytes, sizeof(h));
        const uint64 frameEnd = uint64(h.m_frameTableOffset) + uint64(h.m_frameCount) * sizeof(MovieFrameEntry);
        const uint64 trackEnd = uint64(h.m_trackTableOffset) + uint64(h.m_numTracks) * sizeof(MovieTrackEntry);
        const uint64 wanted = frameEnd > trackEnd ? frameEnd : trackEnd;
        indexSize = wanted > sizeof(headerBytes) && wanted <= fileSize ? uint32(wanted) : uint32(sizeof(headerBytes));
    }
    if (indexSize == 0 ||
        !(m_index = static_cast<uint8*>(KIV_ALLOC(heap, indexSize, tag))) ||
        !MovieReadAt(m_file, 0, m_index, indexSize) ||
        !ParseMovieContainer(m_index, indexSize, fileSize, &m_info, &error))
    {
        DebugPrintf("kivMovie: \"%s\" is not a playable movie (%s)\n", path, error);
        return false;
    }

    m_frameBytes = static_cast<uint8*>(KIV_ALLOC(heap, m_info.m_maxFrameSize, tag));
    MovieJpegState* jpeg = KIV_NEW(MovieJpegState, tag);
    if (!m_frameBytes || !jpeg)
    {
        KIV_DELETE(jpeg);
        DebugPrintf("kivMovie: out of memory opening \"%s\"\n", path);
        return false;
    }
    m_jpeg = jpeg;
    jpeg->m_cinfo.err = jpeg_std_error(&jpeg->m_errors);
    jpeg->m_errors.error_exit = &MovieJpegErrorExit;
    jpeg->m_errors.output_message = &MovieJpegSilence;
    jpeg->m_cinfo.client_data = jpeg;
    if (setjmp(jpeg->m_jump))
    {
        DebugPrintf("kivMovie: no frame decoder for \"%s\"\n", path);
        return false;
    }
    jpeg_create_decompress(&jpeg->m_cinfo);
    m_jpegCreated = true;

    for (uint32 i = 0; i < m_info.m_header.m_numTracks; ++i)
    {
        const MovieTrackEntry track = GetMovieTrackEntry(m_info, i);
        if (int32(track.m_trackId) != trackId)
            continue;
        if (track.m_dataSize == 0)
            break;
        m_samples = static_cast<int16*>(KIV_ALLOC(heap, track.m_dataSize, tag));
        if (!m_samples || !MovieReadAt(m_file, track.m_dataOffset, m_samples, track.m_dataSize))
        {
            DebugPrintf("kivMovie: cannot read the sound of \"%s\"\n", path);
            return false;
        }
        m_sampleChannels = track.m_channels;
        m_sampleFrames = track.m_dataSize / (2u * track.m_channels);
        m_sampleRate = track.m_sampleRate;
        m_playingTrack = trackId;
        break;
    }
    return true;
}

void MovieDecoder::Close(MovieDecoder* movie)
{
    if (!movie)
        return;
    SoundOutput::Stop(movie->m_voice);
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (movie->m_jpeg)
    {
        if (movie->m_jpegCreated)
            jpeg_destroy_decompress(&movie->m_jpeg->m_cinfo);
        KIV_DELETE(movie->m_jpeg);
    }
    if (movie->m_samples)
        KIV_FREE(heap, movie->m_samples);
    if (movie->m_frameBytes)
        KIV_FREE(heap, movie->m_frameBytes);
    if (movie->m_index)
        KIV_FREE(heap, movie->m_index);
    if (movie->m_file)
        std::fclose(movie->m_file);
    KIV_DELETE(movie);
}

int32 MovieDecoder::GetTrackId(uint32 index) const
{
    if (index >= m_info.m_header.m_numTracks)
        return -1;
    return int32(GetMovieTrackEntry(m_info, index).m_trackId);
}

void MovieDecoder::StartSound()
{
    SoundOutput::Stop(m_voice);
    m_voice = SoundVoiceHandle();
    if (!m_samples)
        return;
    m_voice = SoundOutput::Play(m_samples, m_sampleFrames, m_sampleChannels, m_sampleRate);
    SoundOutput::SetVolume(m_voice, m_volume);
    SoundOutput::SetPaused(m_voice, m_paused);
}

void MovieDecoder::Pause(bool pause)
{
    if (pause == m_paused)
        return;
    const uint64 now = m_clock->GetMicroseconds();
    if (pause)
        m_pausedAt = now;
    else
        m_startTime += now - m_pausedAt;
    m_paused = pause;
    SoundOutput::SetPaused(m_voice, pause);
}

uint64 MovieDecoder::DueTime(uint64 runFrame) const
{
    const MovieFileHeader& h = m_info.m_header;
    // In double: a large divisor times a long run would overflow 64 bits.
    return m_startTime + uint64(double(runFrame) * double(h.m_frameRateDiv) * 1000000.0 / double(h.m_frameRate));
}

bool MovieDecoder::Wait()
{
    return m_clock->GetMicroseconds() < DueTime(m_runFrame);
}

bool MovieDecoder::DoFrame()
{
    m_frameSize = 0;
    if (m_currentFrame >= m_info.m_header.m_frameCount)
    {
        // The next pass of a looping movie: picture and sound start again.
        m_currentFrame = 0;
        StartSound();
    }
    if (m_clock->GetMicroseconds() >= DueTime(m_runFrame + 1) && m_currentFrame + 1 < m_info.m_header.m_frameCount)
        return true;
    const MovieFrameEntry frame = GetMovieFrameEntry(m_info, m_currentFrame);
    if (!MovieReadAt(m_file, frame.m_offset, m_frameBytes, frame.m_size))
    {
        if (!m_reportedDamage)
            DebugPrintf("kivMovie: cannot read frame %u of \"%s\"\n", m_currentFrame, m_path);
        m_reportedDamage = true;
        return false;
    }
    m_frameSize = frame.m_size;
    return false;
}

void MovieDecoder::NextFrame()
{
    if (m_currentFrame >= m_info.m_header.m_frameCount)
        m_currentFrame = 0;
    ++m_currentFrame;
    ++m_runFrame;
    m_frameSize = 0;
}

int MovieDecoder::CopyToBuffer(uint8* dest, uint32 pitch, uint32 height, uint32 x, uint32 y)
{
    const uint32 width = m_info.m_header.m_width;
    if (m_frameSize == 0 || !dest || x != 0 || y != 0 || pitch < width * 4 || height > m_info.m_header.m_height)
        return 1;
    MovieJpegState* jpeg = m_jpeg;
    jpeg_decompress_struct& cinfo = jpeg->m_cinfo;
    if (setjmp(jpeg->m_jump))
    {
        jpeg_abort_decompress(&cinfo);
        if (!m_reportedDamage)
            DebugPrintf("kivMovie: frame %u of \"%s\" is damaged\n", m_currentFrame, m_path);
        m_reportedDamage = true;
        return 2;
    }
    jpeg_mem_src(&cinfo, m_frameBytes, m_frameSize);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width != width || cinfo.image_height != m_info.m_header.m_height)
        MovieJpegErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
    cinfo.out_color_space = JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[kMovieRowBatch];
    while (cinfo.output_scanline < height)
    {
        uint32 count = height - cinfo.output_scanline;
        if (count > kMovieRowBatch)
            count = kMovieRowBatch;
        for (uint32 i = 0; i < count; ++i)
            rows[i] = dest + size_t(cinfo.output_scanline + i) * pitch;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    if (height == cinfo.output_height)
        jpeg_finish_decompress(&cinfo);
    else
        jpeg_abort_decompress(&cinfo);
    return 0;
}

void MovieDecoder::SetVolume(uint32 trackIndex, int32 volume)
{
    KIV_UNUSED(trackIndex);
    m_volume = volume <= 0 ? 0.0f : float(volume) / 32768.0f;
    SoundOutput::SetVolume(m_voice, m_volume);
}
} // namespace kiv
