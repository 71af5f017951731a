// Movie files: the container index is checked by the one gate between a
// movie's bytes and the player, and every frame and track entry of an
// accepted index is read back.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivMovie/MovieContainer.h"

#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    // Once with the whole file, once with only its first part in hand.
    for (uint32 length : {uint32(size), uint32(size / 3)})
    {
        MovieContainerInfo info;
        const char* error = nullptr;
        if (!ParseMovieContainer(data, length, uint32(size), &info, &error))
            continue;
        uint64 sum = 0;
        for (uint32 i = 0; i < info.m_header.m_frameCount; ++i)
        {
            const MovieFrameEntry frame = GetMovieFrameEntry(info, i);
            // Every accepted entry lies inside the file.
            if (uint64(frame.m_offset) + frame.m_size > size)
                fuzz::Finding("an accepted frame lies outside the file");
            sum += data[frame.m_offset];
        }
        for (uint32 t = 0; t < info.m_header.m_numTracks; ++t)
        {
            const MovieTrackEntry track = GetMovieTrackEntry(info, t);
            if (uint64(track.m_dataOffset) + track.m_dataSize > size)
                fuzz::Finding("an accepted track lies outside the file");
            sum += track.m_sampleRate;
        }
        (void)sum;
    }
    return 0;
}
