#pragma once
// A game folder for the shell's tests: a temporary working folder holding the
// shell's data (localisation table, launcher picture) in the loose-file layout
// of the configuration "PC-W", with the settings store, the documents folder
// and the game root pointed into it. Restores everything on destruction.

#include "contentwriter/BitmapWriter.h"
#include "contentwriter/LocalsWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kiv
{
namespace test
{
class ShellGameFolder
{
public:
    ShellGameFolder()
    {
        char pattern[] = "/tmp/kivshellXXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
        char cwd[1024];
        m_oldCwd = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
        SaveEnv("KIV_GAMEROOT");
        SaveEnv("XDG_CONFIG_HOME");
        SaveEnv("XDG_DOCUMENTS_DIR");
        SaveEnv("DISPLAY");
        SaveEnv("WAYLAND_DISPLAY");
        SaveEnv("SDL_VIDEODRIVER");
        setenv("KIV_GAMEROOT", m_path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path + "/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", m_path.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        const std::string root = "GeneratedData/GameAssets/cooked_PC-W/";
        Write(root + "local/locals.bin", content::LocalsWriter::MakeShellTexts().Build());
        Write(root + "launcher/background.bmp", content::BitmapWriter::MakeLauncherBackground().Build());
        if (chdir(m_path.c_str()) != 0)
            m_path = m_oldCwd;
    }
    ~ShellGameFolder()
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
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string full = m_path + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void WriteText(const std::string& name, const std::string& text) const
    {
        Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_path + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void SaveEnv(const char* name)
    {
        const char* value = std::getenv(name);
        m_env.push_back({name, {value != nullptr, value ? value : ""}});
    }

    std::string m_path;
    std::string m_oldCwd;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_env;
};
} // namespace test
} // namespace kiv
