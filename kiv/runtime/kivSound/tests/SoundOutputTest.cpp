#include "kivSound/SoundOutput.h"

#include "kivSound/SoundSettings.h"
#include "kivSound/Subtitle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
struct SoundOutputTest : testing::Test
{
    void TearDown() override { SoundOutput::Close(); }
};

TEST_F(SoundOutputTest, MixAddsVoicesWithVolumeAndClamps)
{
    const std::vector<int16> a(8, 1000);
    const std::vector<int16> loud(8, 32500);
    const uint32 rate = SoundOutput::GetSampleRate();
    SoundVoiceHandle va = SoundOutput::Play(a.data(), 8, 1, rate);
    SoundVoiceHandle vb = SoundOutput::Play(loud.data(), 4, 2, rate);
    ASSERT_FALSE(va.IsNull());
    ASSERT_FALSE(vb.IsNull());
    SoundOutput::SetVolume(va, 0.5f);
    int16 out[4 * 2];
    SoundOutput::Mix(out, 4);
    for (int16 s : out)
        EXPECT_EQ(32767, s); // 500 + 32500 passes the 16-bit limit
    // The stereo voice has ended (4 frames), the mono one goes on alone.
    EXPECT_FALSE(SoundOutput::IsPlaying(vb));
    SoundOutput::Mix(out, 2);
    EXPECT_EQ(500, out[0]);
    EXPECT_EQ(500, out[1]);
    EXPECT_EQ(6u, SoundOutput::GetPosition(va));
}

TEST_F(SoundOutputTest, PausedAndStoppedVoicesStaySilent)
{
    const std::vector<int16> a(16, 1200);
    const uint32 rate = SoundOutput::GetSampleRate();
    SoundVoiceHandle v = SoundOutput::Play(a.data(), 16, 1, rate);
    SoundOutput::SetPaused(v, true);
    int16 out[8];
    SoundOutput::Mix(out, 4);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0u, SoundOutput::GetPosition(v));
    SoundOutput::SetPaused(v, false);
    SoundOutput::Mix(out, 4);
    EXPECT_EQ(1200, out[6]);
    SoundOutput::Stop(v);
    EXPECT_FALSE(SoundOutput::IsPlaying(v));
    SoundOutput::SetVolume(v, 1.0f); // a stale handle does nothing
    SoundOutput::Mix(out, 4);
    EXPECT_EQ(0, out[0]);
}

TEST_F(SoundOutputTest, BadArgumentsAndFullTableGiveNullHandles)
{
    const std::vector<int16> a(4, 1);
    EXPECT_TRUE(SoundOutput::Play(nullptr, 4, 1, 44100).IsNull());
    EXPECT_TRUE(SoundOutput::Play(a.data(), 0, 1, 44100).IsNull());
    EXPECT_TRUE(SoundOutput::Play(a.data(), 4, 3, 44100).IsNull());
    EXPECT_TRUE(SoundOutput::Play(a.data(), 4, 1, 0).IsNull());
    std::vector<SoundVoiceHandle> voices;
    for (uint32 i = 0; i < SoundOutput::kMaxVoices; ++i)
        voices.push_back(SoundOutput::Play(a.data(), 4, 1, 44100));
    EXPECT_TRUE(SoundOutput::Play(a.data(), 4, 1, 44100).IsNull());
    for (SoundVoiceHandle v : voices)
        SoundOutput::Stop(v);
}

TEST_F(SoundOutputTest, DummyDriverOpensHeadless)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(SoundOutput::Open(22050));
    EXPECT_TRUE(SoundOutput::IsOpen());
    EXPECT_EQ(22050u, SoundOutput::GetSampleRate());
    SoundOutput::Close();
    EXPECT_FALSE(SoundOutput::IsOpen());
}

TEST(SoundSettingsTest, NoSoundAndMovieGroupVolume)
{
    EXPECT_FALSE(SoundSettings::IsSoundDisabled());
    SoundSettings::SetSoundDisabled(true);
    EXPECT_TRUE(SoundSettings::IsSoundDisabled());
    SoundSettings::SetSoundDisabled(false);
    EXPECT_FLOAT_EQ(1.0f, SoundSettings::GetMovieGroupVolume());
    SoundSettings::SetMovieGroupVolume(2.0f);
    EXPECT_FLOAT_EQ(1.0f, SoundSettings::GetMovieGroupVolume());
}

TEST(SubtitleTest, NewestQueuedIsShownAndLongTextsAreCut)
{
    Subtitle::Clear();
    Subtitle::Add("one");
    Subtitle::Add("two");
    Subtitle::Add(nullptr);
    EXPECT_EQ(2u, Subtitle::GetNumQueued());
    Subtitle::Process();
    EXPECT_STREQ("two", Subtitle::GetShown());
    EXPECT_EQ(0u, Subtitle::GetNumQueued());
    const std::string longText(400, 'x');
    Subtitle::Add(longText.c_str());
    Subtitle::Process();
    EXPECT_EQ(size_t(Subtitle::kMaxText - 1), std::string(Subtitle::GetShown()).size());
    EXPECT_EQ(3u, Subtitle::GetNumAdded());
    Subtitle::Clear();
    EXPECT_STREQ("", Subtitle::GetShown());
}
} // namespace
} // namespace kiv
