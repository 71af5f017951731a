#pragma once
// The movie tests' world: a working folder (movies are found relative to it)
// with a loose-file stack over it, a clock moved by hand, the game's services
// replaced by a recording stand-in, and a shell with a display aspect.

#include "contentwriter/MovieWriter.h"
#include "kivFile/FileSystemStack.h"
#include "kivFile/HostPath.h"
#include "kivLocale/Locale.h"
#include "kivMovie/Movie.h"
#include "kivMovie/MovieClock.h"
#include "kivMovie/MovieServices.h"
#include "kivRender/common/RenderFrame.h"
#include "kivSound/SoundSettings.h"
#include "kivSound/Subtitle.h"
#include "kivSys/GameFrame.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kiv
{
namespace test
{
// Time moves only when told, and by 1 ms whenever the player yields.
class FakeMovieClock : public IMovieClock
{
public:
    uint64 GetMicroseconds() override { return m_now; }
    void Yield() override { m_now += 1000; }
    uint64 m_now = 1000000;
};

struct FakeMovieServices : IMovieServices
{
    void UpdateFrameTiming() override { g_gameLastFrameTime = m_frameMs; }
    bool IsWindowInactive() override { return false; }
    bool IsOverlayActive() override { return m_overlay; }
    void StartScreenWipe(int32 type, int32 duration, int32 delay) override
    {
        m_wipes.push_back({type, duration, delay});
    }
    bool AreAllStreamsLoadedAndIntrosReady(bool) override { return m_streamsReady; }
    int32 GetLocalPlayerController() override { return -1; }
    bool IsControllerConnected(int32 slot) override { return slot == 0 && m_connected; }
    bool ButtonWentDown(int32, int32 button) override { return m_skipDown && (button == 11 || button == 33); }
    bool AnyButtonWentDown(int32) override { return m_anyDown; }
    int32 GetSubtitleSetting() override { return m_subtitleSetting; }
    void OpenPromptOverlay() override { ++m_overlayOpened; }
    void ClosePromptOverlay() override { ++m_overlayClosed; }

    struct Wipe
    {
        int32 m_type, m_duration, m_delay;
    };
    uint32 m_frameMs = 100;
    bool m_overlay = false;
    bool m_streamsReady = true;
    bool m_connected = true;
    bool m_skipDown = false;
    bool m_anyDown = false;
    int32 m_subtitleSetting = 0;
    int m_overlayOpened = 0;
    int m_overlayClosed = 0;
    std::vector<Wipe> m_wipes;
};

class MovieShell : public ScopedAssertRecorder
{
public:
    float GetAspectRatio() override { return m_aspect; }
    float m_aspect = 16.0f / 9.0f;
};

class MovieFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kivmovieXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_folder = pattern;
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        m_oldCwd = cwd;
        ASSERT_EQ(0, chdir(m_folder.c_str()));
        ClearHostPathCache();
        InitFileSystem();
        ASSERT_TRUE(MountArchives(false));
        Locale::Reset();
        Locale::SetLoadTableOnApply(false);
        Locale::SelectLanguage(0, -1);
        SetMovieClock(&m_clock);
        SetMovieServices(&m_services);
        RenderFrame::ClearRecord();
        Subtitle::Clear();
    }
    void TearDown() override
    {
        Movie::Close();
        Movie::SetInputWithoutPlayer(false);
        SetMovieServices(nullptr);
        SetMovieClock(nullptr);
        Locale::Reset();
        ShutdownFileSystem();
        ClearHostPathCache();
        EXPECT_EQ(0, chdir(m_oldCwd.c_str()));
        std::filesystem::remove_all(m_folder);
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(m_folder + "/" + name).parent_path());
        std::ofstream out(m_folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ClearHostPathCache();
    }
    // `frames` frames cycling through red, green, blue and white, 32 x 16, at
    // `fps` frames per second, with a 440 Hz tone in track 0.
    static content::Bytes MakeTestMovie(uint32 frames, uint32 fps, std::vector<uint32> trackIds = {0})
    {
        content::MovieWriter w(32, 16, fps, 1);
        for (uint32 i = 0; i < frames; ++i)
        {
            const uint8 c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            w.AddSolidFrame(c[i % 4][0], c[i % 4][1], c[i % 4][2]);
        }
        for (uint32 id : trackIds)
            w.AddTrack(id, 22050, 1, content::MovieWriter::MakeTone(22050, 440 + id, 0.25f));
        return w.Build();
    }

public:
    // The small movie the damage tables start from: 2 frames, one track.
    static content::Bytes MakeTestMovieForDamage() { return MakeTestMovie(2, 10); }

protected:
    MovieShell m_shell;
    FakeMovieClock m_clock;
    FakeMovieServices m_services;
    std::string m_folder;
    std::string m_oldCwd;
};
} // namespace test
} // namespace kiv
