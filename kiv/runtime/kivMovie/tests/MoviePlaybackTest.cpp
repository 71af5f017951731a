#include "kivMovie/Movie.h"

#include "MovieTestSupport.h"
#include "kivMovie/MovieContainer.h"
#include "kivRender/common/DynamicTexture.h"
#include "kivSound/SoundOutput.h"
#include "pc/MovieDecoder.h"

#include <cmath>
#include <cstdlib>

namespace kiv
{
namespace
{
using test::MovieFixture;

// Distance of a texel (0xAARRGGBB) from an RGB colour, largest channel.
int ColourDistance(uint32 texel, uint8 r, uint8 g, uint8 b)
{
    const int dr = std::abs(int((texel >> 16) & 0xFF) - r);
    const int dg = std::abs(int((texel >> 8) & 0xFF) - g);
    const int db = std::abs(int(texel & 0xFF) - b);
    return std::max(dr, std::max(dg, db));
}

TEST_F(MovieFixture, FramesDecodeToTheirColoursAndTheMovieEndsAfterTheLast)
{
    WriteFile("movies/colours.bik", MakeTestMovie(4, 10));
    ASSERT_TRUE(Movie::Play("colours", false));
    EXPECT_EQ(1, m_services.m_overlayOpened);
    const uint8 expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (uint32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Movie::Update());
        const uint32 texel = Movie::GetTexture()->ReadTexel(16, 8);
        EXPECT_LE(ColourDistance(texel, expected[i][0], expected[i][1], expected[i][2]), 8) << std::hex << texel;
        EXPECT_EQ(i + 1, Movie::GetDecoder()->GetCurrentFrame());
        EXPECT_EQ(Movie::GetTexture(), RenderFrame::GetLastQuadTexture());
        EXPECT_EQ(0x2800u, RenderFrame::GetLastQuadFlags());
        EXPECT_EQ(0x80808080u, RenderFrame::GetLastQuadVertices()[0].m_color);
    }
    const uint32 endedBefore = RenderFrame::GetNumEnded();
    EXPECT_FALSE(Movie::Update());
    EXPECT_FALSE(Movie::IsPlaying());
    EXPECT_EQ(1, m_services.m_overlayClosed);
    EXPECT_EQ(endedBefore + 1, RenderFrame::GetNumEnded()); // the empty frame after the close
    EXPECT_FALSE(Movie::Update());
}

TEST_F(MovieFixture, FramesFollowTheClockAndLateFramesAreSkipped)
{
    WriteFile("movies/steps.bik", MakeTestMovie(20, 10)); // 100 ms a frame
    ASSERT_TRUE(Movie::Play("steps", false));
    struct Case
    {
        uint64 m_advanceUs; // clock moved before the update
        uint32 m_expectFrame;
    } kCases[] = {
        {0, 1},        // frame 0 is due at the open
        {0, 2},        // waits (yields) until frame 1 is due, shows it
        {350000, 5},   // 3.5 frames late: frames 2 and 3 are skipped, 4 shown
        {0, 6},
        {50000, 7},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_expectFrame);
        m_clock.m_now += c.m_advanceUs;
        ASSERT_TRUE(Movie::Update());
        EXPECT_EQ(c.m_expectFrame, Movie::GetDecoder()->GetCurrentFrame());
    }
}

TEST_F(MovieFixture, LoopingMovieWrapsUntilStopRequested)
{
    WriteFile("movies/loop.bik", MakeTestMovie(3, 30));
    ASSERT_TRUE(Movie::Play("loop", true));
    std::vector<uint32> frames;
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_TRUE(Movie::Update());
        frames.push_back(Movie::GetDecoder()->GetCurrentFrame());
    }
    EXPECT_EQ((std::vector<uint32>{1, 2, 3, 1, 2, 3, 1}), frames);
    Movie::RequestStop();
    EXPECT_FALSE(Movie::Update());
    EXPECT_FALSE(Movie::IsPlaying());
}

TEST_F(MovieFixture, SkipWorksOnlyAfterTheOpeningHoldAndEndsAfterTheFade)
{
    WriteFile("movies/long.bik", MakeTestMovie(100, 10));
    Movie::SetInputWithoutPlayer(true);
    ASSERT_TRUE(Movie::Play("long", false));
    m_services.m_frameMs = 125; // exact in binary: the counter sums without rounding
    m_services.m_anyDown = true;
    m_services.m_skipDown = true;
    int updates = 0;
    // The hold lasts until the counter passes 2 s.
    while (Movie::IsOpeningHold())
    {
        ASSERT_TRUE(Movie::Update());
        EXPECT_FALSE(Movie::IsSkipPromptShown());
        ++updates;
    }
    EXPECT_EQ(17, updates);
    ASSERT_TRUE(Movie::Update()); // the first press shows the prompt
    EXPECT_TRUE(Movie::IsSkipPromptShown());
    EXPECT_TRUE(m_services.m_wipes.empty());
    ASSERT_TRUE(Movie::Update()); // 0.125 s: too soon
    ASSERT_TRUE(Movie::Update()); // 0.25 s: still not past 0.25
    EXPECT_FALSE(Movie::IsSkipUnderWay());
    ASSERT_TRUE(Movie::Update()); // 0.375 s: the fade starts
    EXPECT_TRUE(Movie::IsSkipUnderWay());
    EXPECT_FALSE(Movie::IsSkipPromptShown());
    ASSERT_EQ(1u, m_services.m_wipes.size());
    EXPECT_EQ(9, m_services.m_wipes[0].m_type);
    EXPECT_EQ(100, m_services.m_wipes[0].m_duration);
    EXPECT_EQ(22, m_services.m_wipes[0].m_delay);
    updates = 0;
    while (Movie::Update())
        ++updates;
    EXPECT_EQ(7, updates); // stop requested once 0.75 s have passed (at 0.875 s)
    ASSERT_EQ(2u, m_services.m_wipes.size());
    EXPECT_EQ(0, m_services.m_wipes[1].m_duration);
    EXPECT_EQ(15, m_services.m_wipes[1].m_delay);
}

TEST_F(MovieFixture, PromptsFollowCancelPermissionAndTimeOut)
{
    WriteFile("movies/long.bik", MakeTestMovie(100, 10));
    Movie::SetInputWithoutPlayer(true);
    ASSERT_TRUE(Movie::Play("long", false));
    while (Movie::IsOpeningHold())
        ASSERT_TRUE(Movie::Update());
    m_services.m_streamsReady = false; // background loading refuses the cancel
    m_services.m_anyDown = true;
    m_services.m_skipDown = true;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Movie::Update());
    EXPECT_TRUE(Movie::IsLoadingPromptShown());
    EXPECT_FALSE(Movie::IsSkipPromptShown());
    EXPECT_FALSE(Movie::IsSkipUnderWay());
    m_services.m_anyDown = false;
    m_services.m_skipDown = false;
    for (int i = 0; i < 21; ++i)
        ASSERT_TRUE(Movie::Update());
    EXPECT_FALSE(Movie::IsLoadingPromptShown()); // gone after 2 s without input
}

TEST_F(MovieFixture, PausedGameOrOverlayHoldsTheVideo)
{
    WriteFile("movies/long.bik", MakeTestMovie(100, 10));
    ASSERT_TRUE(Movie::Play("long", false));
    ASSERT_TRUE(Movie::Update());
    m_services.m_overlay = true;
    ASSERT_TRUE(Movie::Update());
    EXPECT_TRUE(Movie::GetDecoder()->IsPaused());
    const uint32 frame = Movie::GetDecoder()->GetCurrentFrame();
    m_clock.m_now += 1000000;
    ASSERT_TRUE(Movie::Update());
    EXPECT_EQ(frame, Movie::GetDecoder()->GetCurrentFrame());
    m_services.m_overlay = false;
    ASSERT_TRUE(Movie::Update());
    EXPECT_FALSE(Movie::GetDecoder()->IsPaused());
    EXPECT_EQ(frame + 1, Movie::GetDecoder()->GetCurrentFrame()); // the paused second is not caught up
}

TEST(MovieBoxingTest, VideoIsLetterOrPillarBoxed)
{
    struct Case
    {
        const char* m_name;
        float m_video, m_display;
        float m_halfWidth, m_halfHeight;
    } kCases[] = {
        {"16:9 on 4:3: letter-boxed", 16.0f / 9.0f, 4.0f / 3.0f, 1.0f, 0.75f},
        {"16:9 on 16:9: full screen", 16.0f / 9.0f, 16.0f / 9.0f, 1.0f, 1.0f},
        {"16:9 on 21:9: pillar-boxed", 16.0f / 9.0f, 21.0f / 9.0f, 16.0f / 21.0f, 1.0f},
        {"4:3 on 4:3: full screen", 4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 1.0f},
        {"4:3 on 16:9: pillar-boxed", 4.0f / 3.0f, 16.0f / 9.0f, 0.75f, 1.0f},
        {"4:3 on 21:9: pillar-boxed", 4.0f / 3.0f, 21.0f / 9.0f, 4.0f / 7.0f, 1.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        float w = 0.0f;
        float h = 0.0f;
        Movie::ComputeBoxing(c.m_video, c.m_display, &w, &h);
        EXPECT_NEAR(c.m_halfWidth, w, 1e-5f);
        EXPECT_NEAR(c.m_halfHeight, h, 1e-5f);
    }
}

TEST_F(MovieFixture, QuadIsBoxedToTheShellsAspect)
{
    WriteFile("movies/wide.bik", MakeTestMovie(2, 10)); // 32 x 16: 2:1
    m_shell.m_aspect = 4.0f / 3.0f;
    ASSERT_TRUE(Movie::Play("wide", false));
    ASSERT_TRUE(Movie::Update());
    const ScreenQuadVertex* v = RenderFrame::GetLastQuadVertices();
    EXPECT_FLOAT_EQ(-1.0f, v[0].m_x);
    EXPECT_FLOAT_EQ(-(4.0f / 3.0f) / 2.0f, v[0].m_y);
    EXPECT_FLOAT_EQ((4.0f / 3.0f) / 2.0f, v[3].m_y);
    EXPECT_FLOAT_EQ(1.0f, v[3].m_u);
    EXPECT_FLOAT_EQ(1.0f, v[3].m_v);
    EXPECT_FLOAT_EQ(20.0f, v[0].m_z);
}

TEST_F(MovieFixture, SoundTrackFollowsTheTextLanguage)
{
    struct Case
    {
        const char* m_name;
        int32 m_language;
        std::vector<uint32> m_tracks;
        int32 m_expectTrack;
    } kCases[] = {
        {"the language's own track", 2, {0, 2}, 2},
        {"no track of the language: track 0", 5, {0, 2}, 0},
        {"no language: track 0", -1, {2, 0}, 0},
        {"no tracks at all: silent", 3, {}, -1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        Locale::Reset();
        Locale::SetLoadTableOnApply(false);
        if (c.m_language >= 0)
            Locale::SelectLanguage(c.m_language, -1);
        WriteFile("movies/speech.bik", MakeTestMovie(2, 10, c.m_tracks));
        ASSERT_TRUE(Movie::Play("speech", false));
        EXPECT_EQ(c.m_expectTrack, Movie::GetDecoder()->GetPlayingTrackId());
        const SoundVoiceHandle voice = Movie::GetDecoder()->GetVoice();
        EXPECT_EQ(c.m_expectTrack >= 0, SoundOutput::IsPlaying(voice));
        Movie::Close();
        EXPECT_FALSE(SoundOutput::IsPlaying(voice));
    }
}

TEST_F(MovieFixture, NarrowCutIsPreferredOnAutomaticAspect)
{
    WriteFile("movies/intro.bik", MakeTestMovie(2, 10));
    WriteFile("cinematics/movies/ps3/intro_nw.bik", MakeTestMovie(3, 10));
    char path[Movie::kMaxPath];
    ASSERT_TRUE(Movie::FindFile("intro_nw", path));
    EXPECT_STREQ("cinematics\\movies\\ps3\\intro_nw.bik", path);
    ASSERT_TRUE(Movie::Play("intro", false));
    EXPECT_EQ(3u, Movie::GetDecoder()->GetFrameCount());
}

TEST_F(MovieFixture, NoSoundMissingFilesAndDamagedMoviesFailCleanly)
{
    SoundSettings::SetSoundDisabled(true);
    WriteFile("movies/fine.bik", MakeTestMovie(2, 10));
    {
        test::ScopedTraceCapture trace;
        EXPECT_FALSE(Movie::Play("fine", false));
        EXPECT_NE(std::string::npos, trace.Text().find("NoSound==true, can't play movie without sound."));
    }
    SoundSettings::SetSoundDisabled(false);
    m_shell.Clear();
    EXPECT_FALSE(Movie::Play("absent", false));
#if KIV_DEVELOPMENT
    ASSERT_EQ(1u, m_shell.Count());
    EXPECT_TRUE(m_shell.Contains("Binkmovie absent could not be found"));
#endif
    EXPECT_FALSE(Movie::IsPlaying());
}

// A file damaged at `offset` (a 32-bit little-endian value), or cut to `cut` bytes.
struct Damage
{
    const char* m_name;
    uint32 m_offset;
    uint32 m_value;
    uint32 m_cut; // 0: not cut
};

const Damage kDamages[] = {
    {"truncated header", 0, 0, 20},
    {"truncated frame table", 0, 0, 60},
    {"frame offset past the end", 48, 0x7FFFFFF0u, 0},
    {"frame size past the end", 52, 0x00FFFFFFu, 0},
    {"zero frame rate", content::MovieWriter::kFieldFrameRate, 0, 0},
    {"zero frame rate divisor", content::MovieWriter::kFieldFrameRateDiv, 0, 0},
    // Regression: a frame every 136 years passed, and the player waited for it.
    {"frame rate divisor far above the rate", content::MovieWriter::kFieldFrameRateDiv, 0xFFFFFFFFu, 0},
    {"absurd width", content::MovieWriter::kFieldWidth, 100000, 0},
    {"absurd height", content::MovieWriter::kFieldHeight, 0x80000000u, 0},
    {"absurd frame count", content::MovieWriter::kFieldFrameCount, 0x40000000u, 0},
    {"frame table past the end", content::MovieWriter::kFieldFrameTable, 0xFFFFFFF8u, 0},
    {"too many tracks", content::MovieWriter::kFieldNumTracks, 1000, 0},
    {"wrong file size", content::MovieWriter::kFieldFileSize, 12, 0},
    {"bad magic", 0, 0x12345678, 0},
};

content::Bytes DamagedMovie(const Damage& d)
{
    content::Bytes bytes = test::MovieFixture::MakeTestMovieForDamage();
    if (d.m_cut)
        bytes.resize(d.m_cut);
    else
        for (int i = 0; i < 4; ++i)
            bytes[d.m_offset + i] = uint8(d.m_value >> (8 * i));
    return bytes;
}

TEST(MovieContainerTest, DamagedIndexesAreRejected)
{
    const content::Bytes good = test::MovieFixture::MakeTestMovieForDamage();
    MovieContainerInfo info;
    ASSERT_TRUE(ParseMovieContainer(good.data(), uint32(good.size()), uint32(good.size()), &info, nullptr));
    EXPECT_EQ(2u, info.m_header.m_frameCount);
    for (const Damage& d : kDamages)
    {
        SCOPED_TRACE(d.m_name);
        const content::Bytes bad = DamagedMovie(d);
        const char* error = nullptr;
        EXPECT_FALSE(ParseMovieContainer(bad.data(), uint32(bad.size()), uint32(bad.size()), &info, &error));
        EXPECT_NE(nullptr, error);
    }
}

TEST_F(MovieFixture, DamagedMoviesFailPlayWithOneLineNamingTheFile)
{
    for (const Damage& d : kDamages)
    {
        SCOPED_TRACE(d.m_name);
        WriteFile("movies/broken.bik", DamagedMovie(d));
        test::ScopedTraceCapture trace;
        EXPECT_FALSE(Movie::Play("broken", false));
        EXPECT_FALSE(Movie::IsPlaying());
        const std::string text = trace.Text();
        EXPECT_NE(std::string::npos, text.find("movies\\broken.bik\" is not a playable movie")) << text;
    }
}

// A frame whose JPEG bytes are damaged is not shown; the movie goes on.
TEST_F(MovieFixture, DamagedFrameIsSkippedAndTheMovieGoesOn)
{
    content::MovieWriter w(32, 16, 10, 1);
    w.AddSolidFrame(255, 0, 0);
    w.AddFrameJpeg(content::Bytes{0xFF, 0xD8, 0x01, 0x02, 0x03});
    w.AddSolidFrame(0, 0, 255);
    WriteFile("movies/mixed.bik", w.Build());
    ASSERT_TRUE(Movie::Play("mixed", false));
    ASSERT_TRUE(Movie::Update());
    const uint32 uploads = Movie::GetTexture()->GetNumUploads();
    ASSERT_TRUE(Movie::Update());
    EXPECT_EQ(uploads, Movie::GetTexture()->GetNumUploads());
    ASSERT_TRUE(Movie::Update());
    EXPECT_LE(ColourDistance(Movie::GetTexture()->ReadTexel(4, 4), 0, 0, 255), 8);
    EXPECT_FALSE(Movie::Update());
}
} // namespace
} // namespace kiv
