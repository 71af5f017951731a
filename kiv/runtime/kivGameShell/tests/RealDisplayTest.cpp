// The launcher and the game window on a real X server (a virtual one started
// here), checked by reading the drawn pixels back from the server: the video
// path the players get, not only the headless one.
#include "kivGameShell/QvLauncher.h"

#include "ShellTestSupport.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivLocale/DataPaths.h"

#include <SDL.h>
#include <gtest/gtest.h>
// Xlib's macros clash with the test framework's names: it comes last.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool FindProgram(const char* name, std::string* path)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    {
        const std::string candidate = std::string(folder) + name;
        if (access(candidate.c_str(), X_OK) == 0)
        {
            *path = candidate;
            return true;
        }
    }
    return false;
}

// A virtual X server for the test's lifetime, on a display number nobody uses.
class VirtualDisplay
{
public:
    bool Start(const std::string& program)
    {
        for (int number = 90 + getpid() % 50; number < 200; ++number)
        {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            m_display = ":" + std::to_string(number);
            m_pid = fork();
            if (m_pid == 0)
            {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execl(program.c_str(), "Xvfb", m_display.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            for (int i = 0; i < 100; ++i) // up to 5 s for the server to come up
            {
                usleep(50 * 1000);
                if (access(socket.c_str(), F_OK) == 0)
                    return true;
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                {
                    m_pid = -1;
                    break; // lost a race for this number: try the next
                }
            }
            Stop();
        }
        return false;
    }
    void Stop()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    ~VirtualDisplay() { Stop(); }
    const std::string& Name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

struct Rgb
{
    int r, g, b;
};

// The window's pixels as the X server holds them.
class ServerPixels
{
public:
    explicit ServerPixels(SDL_Window* window)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            return;
        m_display = info.info.x11.display;
        XSync(m_display, 0);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, info.info.x11.window, &attributes);
        m_image = XGetImage(m_display, info.info.x11.window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
    }
    ~ServerPixels()
    {
        if (m_image)
            XDestroyImage(m_image);
    }
    bool Valid() const { return m_image != nullptr; }
    Rgb At(int x, int y) const
    {
        const unsigned long p = XGetPixel(m_image, x, y);
        return Rgb{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    }
    // Counts the pixels of a rectangle that satisfy `test`.
    template <class Test>
    int Count(int left, int top, int right, int bottom, Test test) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }

private:
    Display* m_display = nullptr;
    XImage* m_image = nullptr;
};

void WaitUntilShown(SDL_Window* window)
{
    for (int i = 0; i < 100 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN); ++i)
    {
        SDL_PumpEvents();
        usleep(20 * 1000);
    }
    for (int i = 0; i < 10; ++i) // let the server map and expose it
    {
        SDL_PumpEvents();
        usleep(20 * 1000);
    }
}

TEST(RealDisplayTest, LauncherAndGameWindowDrawOnAnXServer)
{
    std::string xvfb;
    if (!FindProgram("Xvfb", &xvfb))
        GTEST_SKIP() << "Xvfb is not installed (tools/setup.sh installs it)";
    kiv::test::ShellGameFolder folder;
    VirtualDisplay display;
    ASSERT_TRUE(display.Start(xvfb)) << "the virtual X server did not start";
    kiv::ShutdownVideo();
    setenv("DISPLAY", display.Name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_TRUE(kiv::SetPlatformConfig("PC-W", false));
    kiv::ClearVersion();
    kiv::SetVersion(1, 0, 1, 0);

    ASSERT_TRUE(kiv::InitVideo());
    ASSERT_STREQ("x11", kiv::GetVideoDriverName());
    ASSERT_FALSE(kiv::IsHeadlessVideo());
    {
        QvLauncher launcher;
        ASSERT_TRUE(launcher.Open());
        WaitUntilShown(launcher.GetWindow());
        launcher.Repaint();
        ServerPixels pixels(launcher.GetWindow());
        ASSERT_TRUE(pixels.Valid());

        // The background picture: its top-left corner colour.
        const Rgb corner = pixels.At(10, 10);
        EXPECT_EQ(30, corner.r);
        EXPECT_EQ(38, corner.g);
        EXPECT_EQ(54, corner.b);
        // The selected entry is white, the others grey.
        const QvLauncher::MenuItem& play = launcher.GetMenuItem(0);
        const QvLauncher::MenuItem& settings = launcher.GetMenuItem(1);
        auto white = [](Rgb c) { return c.r >= 250 && c.g >= 250 && c.b >= 250; };
        auto grey = [](Rgb c) { return c.r == 95 && c.g == 95 && c.b == 95; };
        EXPECT_GT(pixels.Count(play.m_left, play.m_top, play.m_right, play.m_bottom, white), 10);
        EXPECT_EQ(0, pixels.Count(settings.m_left, settings.m_top, settings.m_right, settings.m_bottom, white));
        EXPECT_GT(pixels.Count(settings.m_left, settings.m_top, settings.m_right, settings.m_bottom, grey), 10);
        // The version text: black, starting at its corner (720, 425) and not before.
        auto black = [](Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; };
        EXPECT_GT(pixels.Count(720, 425, 790, 440, black), 5);
        EXPECT_EQ(0, pixels.Count(700, 416, 719, 444, black));
        EXPECT_EQ(0, pixels.Count(700, 416, 790, 424, black));

        // A key moves the selection and the picture follows.
        SDL_Event down = {};
        down.type = SDL_KEYDOWN;
        down.key.keysym.sym = SDLK_DOWN;
        launcher.HandleEvent(down);
        ServerPixels after(launcher.GetWindow());
        EXPECT_EQ(0, after.Count(play.m_left, play.m_top, play.m_right, play.m_bottom, white));
        EXPECT_GT(after.Count(settings.m_left, settings.m_top, settings.m_right, settings.m_bottom, white), 10);
        launcher.Close();
    }

    // The game window: created, shown, cleared to black.
    kiv::DeviceSettings settings;
    ASSERT_TRUE(kiv::CreateGameWindow(settings));
    WaitUntilShown(kiv::GetGameWindow());
    ServerPixels game(kiv::GetGameWindow());
    ASSERT_TRUE(game.Valid());
    kiv::int32 w = 0, h = 0;
    kiv::GetClientSize(&w, &h);
    EXPECT_GT(w, 0);
    const Rgb middle = game.At(w / 2, h / 2);
    EXPECT_EQ(0, middle.r + middle.g + middle.b);
    kiv::DestroyGameWindow();
    kiv::ShutdownVideo();
    unsetenv("DISPLAY");
}
} // namespace
