#include "contentwriter/MovieWriter.h"

#include "contentwriter/JpegWriter.h"

#include <cmath>
#include <string>

namespace kiv
{
namespace content
{
namespace
{
void PutMovieLE32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutMovieLE16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
} // namespace

MovieWriter::MovieWriter(uint32_t width, uint32_t height, uint32_t frameRate, uint32_t frameRateDiv)
    : m_width(width), m_height(height), m_frameRate(frameRate), m_frameRateDiv(frameRateDiv)
{
}

void MovieWriter::AddFrameRGB(const Bytes& rgb, int quality)
{
    m_frames.push_back(WriteJpeg(m_width, m_height, rgb, quality));
}

void MovieWriter::AddSolidFrame(uint8_t red, uint8_t green, uint8_t blue)
{
    Bytes rgb(size_t(m_width) * m_height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
    {
        rgb[i] = red;
        rgb[i + 1] = green;
        rgb[i + 2] = blue;
    }
    AddFrameRGB(rgb);
}

void MovieWriter::AddFrameJpeg(const Bytes& jpeg)
{
    m_frames.push_back(jpeg);
}

void MovieWriter::AddTrack(uint32_t trackId, uint32_t sampleRate, uint16_t channels, const std::vector<int16_t>& samples)
{
    m_tracks.push_back(Track{trackId, sampleRate, channels, samples});
}

Bytes MovieWriter::Build() const
{
    const uint32_t frameTable = kHeaderSize;
    const uint32_t trackTable = frameTable + uint32_t(m_frames.size()) * 8;
    uint32_t offset = trackTable + uint32_t(m_tracks.size()) * 20;
    Bytes tables;
    for (const Bytes& frame : m_frames)
    {
        PutMovieLE32(tables, offset);
        PutMovieLE32(tables, uint32_t(frame.size()));
        offset += uint32_t(frame.size());
    }
    for (const Track& track : m_tracks)
    {
        const uint32_t bytes = uint32_t(track.m_samples.size() * 2);
        PutMovieLE32(tables, track.m_id);
        PutMovieLE32(tables, track.m_rate);
        PutMovieLE16(tables, track.m_channels);
        PutMovieLE16(tables, 16);
        PutMovieLE32(tables, offset);
        PutMovieLE32(tables, bytes);
        offset += bytes;
    }
    Bytes out;
    out.reserve(offset);
    PutMovieLE32(out, 0x564F4D4B); // "KMOV"
    PutMovieLE32(out, 1);
    PutMovieLE32(out, m_width);
    PutMovieLE32(out, m_height);
    PutMovieLE32(out, uint32_t(m_frames.size()));
    PutMovieLE32(out, m_frameRate);
    PutMovieLE32(out, m_frameRateDiv);
    PutMovieLE32(out, uint32_t(m_tracks.size()));
    PutMovieLE32(out, frameTable);
    PutMovieLE32(out, trackTable);
    PutMovieLE32(out, offset);
    PutMovieLE32(out, 0);
    out.insert(out.end(), tables.begin(), tables.end());
    for (const Bytes& frame : m_frames)
        out.insert(out.end(), frame.begin(), frame.end());
    for (const Track& track : m_tracks)
    {
        for (int16_t s : track.m_samples)
            PutMovieLE16(out, uint16_t(s));
    }
    return out;
}

std::vector<int16_t> MovieWriter::MakeTone(uint32_t sampleRate, uint32_t hertz, float seconds)
{
    std::vector<int16_t> samples(size_t(float(sampleRate) * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000.0 * std::sin(2.0 * 3.14159265358979 * hertz * double(i) / sampleRate));
    return samples;
}
} // namespace content
} // namespace kiv
