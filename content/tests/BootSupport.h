#pragma once
// The two forms of the built sample world, and running the program on a copy
// of it, for the tests that boot it: the copy in a temporary root folder (the game writes its log,
// settings and saves there), the program started headless on it, and a
// signal sent once its output or log shows a marker.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kiv
{
namespace test
{
enum class Form
{
    kLoose,
    kArchive,
};

inline std::string FormTestName(const ::testing::TestParamInfo<Form>& info)
{
    return info.param == Form::kLoose ? "Loose" : "Archive";
}

// The command-line switch of a form.
inline std::vector<std::string> FormArgs(Form form)
{
    return form == Form::kArchive ? std::vector<std::string>{"-ARCHIVE"} : std::vector<std::string>{};
}

// Written to the log (both builds) once the window and device are up and the
// main loop is entered.
constexpr const char kMainLoopMarker[] = "[Render] Using back-end";
// Written (both builds) when the level load ends and the game plays.
constexpr const char kPlayingMarker[] = "End game load";

struct BootResult
{
    int m_status = -1;
    bool m_sawMarker = false;
    std::string m_output; // standard output and error
    std::string m_log;    // the program's log file
};

// A copy of the built world in a folder of its own, removed afterwards.
class WorldCopy
{
public:
    WorldCopy()
    {
        char pattern[] = "/tmp/kivboot_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            return;
        m_dir = made;
        std::error_code ec;
        std::filesystem::copy(KIV_GAMEDATA, m_dir, std::filesystem::copy_options::recursive, ec);
        if (ec)
            m_dir.clear();
    }
    ~WorldCopy()
    {
        if (!m_dir.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program on `root` with `args`; once its output or its log holds
// `marker` (the shipping build writes only the log), sends `signal`. Reads
// the output to its end. A program that neither shows the marker nor ends
// within a minute is killed, so a hang fails the test instead of the run.
inline BootResult Boot(const std::string& root, const std::vector<std::string>& args, const std::string& marker,
                int signal)
{
    BootResult result;
    // A terminal for the program's output: its lines are written as they
    // come (a pipe would hold them in the program's buffer until the exit).
    int output[2];
    if (openpty(&output[0], &output[1], nullptr, nullptr, nullptr) != 0)
        return result;
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls (tests may boot several at once).
    std::vector<std::string> env = {"KIV_GAMEROOT=" + root,
                                    // Settings and saves inside the copy, whatever the user has.
                                    "XDG_CONFIG_HOME=" + root + "/config", "XDG_DATA_HOME=" + root + "/data",
                                    "XDG_DOCUMENTS_DIR=" + root,
                                    // Headless whatever the machine has: no display, no sound card.
                                    "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argStore = {KIV_PROGRAM_PATH};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        setsid();
        dup2(output[1], 1);
        dup2(output[1], 2);
        close(output[0]);
        close(output[1]);
        // The log opens in the starting folder, before the program moves to its root.
        if (chdir(root.c_str()) != 0)
            _exit(126);
        execve(KIV_PROGRAM_PATH, argv.data(), envp.data());
        _exit(127);
    }
    close(output[1]);
    const std::string logPath = root + "/" + std::string(KIV_PROGRAM_NAME) + ".log";
    const auto start = std::chrono::steady_clock::now();
    bool killed = false;
    for (;;)
    {
        pollfd p = {output[0], POLLIN, 0};
        if (poll(&p, 1, 20) > 0)
        {
            char buffer[4096];
            const ssize_t n = read(output[0], buffer, sizeof(buffer));
            if (n <= 0)
                break; // the program and everything it started have closed the terminal
            result.m_output.append(buffer, size_t(n));
        }
        if (!result.m_sawMarker && (result.m_output.find(marker) != std::string::npos ||
                                    ReadText(logPath).find(marker) != std::string::npos))
        {
            result.m_sawMarker = true;
            if (signal)
                kill(child, signal);
        }
        if (!killed && std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
        {
            kill(child, SIGKILL);
            killed = true;
        }
    }
    close(output[0]);
    waitpid(child, &result.m_status, 0);
    result.m_log = ReadText(logPath);
    return result;
}


} // namespace test
} // namespace kiv
