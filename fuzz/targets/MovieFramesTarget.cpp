// Movie playback: the input is the movie file "movies\fuzz.bik" in the
// working folder; the player opens it (index, sound track of the text
// language), and plays it frame by frame against a clock that moves a frame
// at a time -- every frame read and decoded into the movie texture -- until
// it ends (a looping one for a few passes), then closes it.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivFile/FileSystemStack.h"
#include "kivFile/HostPath.h"
#include "kivLocale/Locale.h"
#include "kivMovie/Movie.h"
#include "kivMovie/MovieClock.h"
#include "kivMovie/MovieServices.h"
#include "kivSound/Subtitle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
using namespace kiv;

// Time moves only when the player waits: by a millisecond per wait.
class MovieFuzzClock : public IMovieClock
{
public:
    uint64 GetMicroseconds() override { return m_now; }
    void Yield() override { m_now += 1000; }
    uint64 m_now = 1000000;
};

// The game as the player sees it: nothing pauses the movie, no button is pressed.
struct MovieFuzzServices : IMovieServices
{
    bool IsWindowInactive() override { return false; }
    bool AreAllStreamsLoadedAndIntrosReady(bool) override { return true; }
    int32 GetLocalPlayerController() override { return -1; }
};

std::string s_movieFuzzFolder;
std::string s_movieFuzzStartFolder;

void MovieFuzzRemoveFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(s_movieFuzzFolder, ec);
}

bool MovieFuzzSetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_movie_XXXXXX").string();
    if (!::mkdtemp(&pattern[0]))
        return false;
    s_movieFuzzFolder = pattern;
    std::atexit(&MovieFuzzRemoveFolder);
    std::error_code ec;
    std::filesystem::create_directories(s_movieFuzzFolder + "/movies", ec);
    s_movieFuzzStartFolder = std::filesystem::current_path(ec).string();
    if (ec || ::chdir(s_movieFuzzFolder.c_str()) != 0)
        return false;
    ClearHostPathCache();
    InitFileSystem();
    const bool mounted = MountArchives(false);
    if (::chdir(s_movieFuzzStartFolder.c_str()) != 0 || !mounted)
        return false;
    Locale::Reset();
    Locale::SetLoadTableOnApply(false);
    Locale::SelectLanguage(0, -1);
    static MovieFuzzClock s_clock;
    static MovieFuzzServices s_services;
    SetMovieClock(&s_clock);
    SetMovieServices(&s_services);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static const bool s_ready = MovieFuzzSetUp();
    if (!s_ready)
        fuzz::Finding("no working folder for the movie");
    const uint32 hash = fuzz::InputHash(data, size);
    const std::string path = s_movieFuzzFolder + "/movies/fuzz.bik";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        fuzz::Finding("cannot write the movie file");
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        fuzz::Finding("cannot write the movie file");

    // Movies are found relative to the working folder; the fuzzing engine's
    // own paths are relative to the one it started in.
    if (::chdir(s_movieFuzzFolder.c_str()) != 0)
        fuzz::Finding("cannot enter the movie's folder");
    const bool loop = (hash & 3) == 0;
    if (Movie::Play("fuzz", loop))
    {
        for (uint32 frame = 0; frame < 48 && Movie::Update(); ++frame)
        {
            if (loop && frame == 40)
                Movie::RequestStop();
        }
    }
    Movie::Close();
    Subtitle::Clear();
    if (::chdir(s_movieFuzzStartFolder.c_str()) != 0)
        fuzz::Finding("cannot go back to the starting folder");
    return 0;
}
