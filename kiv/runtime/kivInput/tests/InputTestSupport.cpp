#include "InputTestSupport.h"

#include "kivGameShell/ShellSettings.h"

#include <cstdlib>
#include <filesystem>

namespace kiv
{
namespace test
{
uint64 ManualInputClock::s_micros = 10000000ull;

TempSettingsFolder::TempSettingsFolder()
{
    char pattern[] = "/tmp/kivinputXXXXXX";
    m_folder = mkdtemp(pattern) ? pattern : "/tmp";
    Reload();
}

TempSettingsFolder::~TempSettingsFolder()
{
    ReleaseSettingsStore();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

void TempSettingsFolder::Reload()
{
    UseSettingsStoreFile((m_folder + "/settings.txt").c_str());
}
} // namespace test
} // namespace kiv
