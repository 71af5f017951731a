#pragma once
// Writes movie files (the engine's kivMovie/MovieContainer.h format): JPEG
// frames and 16-bit PCM sound tracks behind an index of header, frame table
// and track table, little-endian.
//
//   kiv::content::MovieWriter w(64, 36, 30, 1);
//   w.AddSolidFrame(255, 0, 0);                 // or AddFrameRGB / AddFrameJpeg
//   w.AddTrack(0, 22050, 1, samples);           // track id = language id
//   kiv::content::Bytes file = w.Build();

#include "contentwriter/ArchiveWriter.h"

#include <cstdint>
#include <vector>

namespace kiv
{
namespace content
{
class MovieWriter
{
public:
    MovieWriter(uint32_t width, uint32_t height, uint32_t frameRate, uint32_t frameRateDiv);

    // A frame from width x height x 3 bytes of RGB, rows top to bottom.
    void AddFrameRGB(const Bytes& rgb, int quality = 90);
    // A frame of one colour.
    void AddSolidFrame(uint8_t red, uint8_t green, uint8_t blue);
    // A frame's JPEG bytes as they are (not checked: damaged frames for tests).
    void AddFrameJpeg(const Bytes& jpeg);
    // A sound track: `samples` interleaved, `channels` (1 or 2) per frame.
    void AddTrack(uint32_t trackId, uint32_t sampleRate, uint16_t channels, const std::vector<int16_t>& samples);

    // The file's bytes.
    Bytes Build() const;

    // `seconds` of a sine tone at `hertz` (amplitude 8000), mono.
    static std::vector<int16_t> MakeTone(uint32_t sampleRate, uint32_t hertz, float seconds);

    // Header field offsets, for tests that damage a file on purpose.
    enum HeaderField
    {
        kFieldWidth = 8,
        kFieldHeight = 12,
        kFieldFrameCount = 16,
        kFieldFrameRate = 20,
        kFieldFrameRateDiv = 24,
        kFieldNumTracks = 28,
        kFieldFrameTable = 32,
        kFieldTrackTable = 36,
        kFieldFileSize = 40,
        kHeaderSize = 48,
    };

private:
    struct Track
    {
        uint32_t m_id;
        uint32_t m_rate;
        uint16_t m_channels;
        std::vector<int16_t> m_samples;
    };

    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_frameRate;
    uint32_t m_frameRateDiv;
    std::vector<Bytes> m_frames;
    std::vector<Track> m_tracks;
};

} // namespace content
} // namespace kiv
