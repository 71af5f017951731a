#pragma once
// The environment of the whole program run inside a test: the game's root
// folder (KIV_GAMEROOT), the settings and save folders inside it (XDG), no
// display (the window is headless), and the working folder there; all of it
// is put back as it was when the scope ends. Header-only.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kiv
{
namespace test
{
class ScopedGameEnvironment
{
public:
    explicit ScopedGameEnvironment(const std::string& root)
    {
        char cwd[1024];
        m_oldCwd = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
        for (const char* name : {"KIV_GAMEROOT", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "DISPLAY",
                                 "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        {
            const char* value = std::getenv(name);
            m_env.push_back({name, {value != nullptr, value ? value : ""}});
        }
        setenv("KIV_GAMEROOT", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        m_ok = chdir(root.c_str()) == 0;
    }
    ~ScopedGameEnvironment()
    {
        if (chdir(m_oldCwd.c_str()) != 0)
            return;
        for (const auto& saved : m_env)
        {
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
    }
    ScopedGameEnvironment(const ScopedGameEnvironment&) = delete;
    ScopedGameEnvironment& operator=(const ScopedGameEnvironment&) = delete;

    // False when the working folder could not be changed to the root.
    bool Ok() const { return m_ok; }

private:
    std::string m_oldCwd;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_env;
    bool m_ok = false;
};
} // namespace test
} // namespace kiv
