#pragma once
// Fixture for loads through the real file-system stack in loose-file mode:
// a temporary folder beside the test program, the stack of InitFileSystem /
// MountArchives(false) / InitUpperFileSystem, and the loader started on the
// folder as its DRM root. Header-only: only the tests that include it need
// the file and resource modules (kivTestSupport itself links kivSys alone).

#include "kivResource/Resolve.h"
#include "kivResource/ResolveSection.h"

#include "contentwriter/DrmBuilder.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileSystemStack.h"
#include "testsupport/FileSystemPump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kiv
{
namespace test
{
class ResolveFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        if (ec || base.empty())
            base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "resolve_tmp_XXXXXX").string();
        const char* made = ::mkdtemp(&pattern[0]);
        ASSERT_NE(nullptr, made);
        m_dir = made;
        FileOptions::UseThreadedFileSystem().Set(true);
        InitFileSystem();
        ASSERT_TRUE(MountArchives(false));
        InitUpperFileSystem();
        Resolve::Init((m_dir + "/").c_str());
    }

    void TearDown() override
    {
        if (g_pFS)
            g_pFS->Synchronize();
        Resolve::Shutdown();
        ShutdownFileSystem();
        FileOptions::AllowDadezArchive().Set(true);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Writes `name` (relative to the folder; ".drm" added when it has no '.')
    // and returns its full path, as the loader names it.
    std::string Write(const std::string& name, const content::Bytes& data)
    {
        const std::string full = Path(name);
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return full;
    }
    std::string Write(const std::string& name, content::DrmBuilder& builder)
    {
        const content::Bytes data = builder.Build();
        EXPECT_FALSE(data.empty()) << builder.GetError();
        return Write(name, data);
    }
    std::string Path(const std::string& name) const
    {
        return m_dir + "/" + name + (name.find('.') == std::string::npos ? ".drm" : "");
    }

    // Drives the file system until `done` holds; false after 20 s.
    bool PumpUntil(const std::function<bool()>& done) { return PumpFileSystemUntil(done); }
    bool PumpUntilLoaded(ResolveObject* object)
    {
        return PumpUntil([&] { return Resolve::IsFullyLoaded(object); });
    }
    // Lets every read in flight end (cancellations included).
    void Drain()
    {
        PumpUntil([] { return !g_pFS->IsBusy(); });
        g_pFS->Synchronize();
    }

    std::string m_dir;
};

// A completion callback that records its calls.
struct LoadRecord
{
    int calls = 0;
    void* primary = nullptr;
    void* data2 = nullptr;
    ResolveObject* object = nullptr;
    std::string* order = nullptr; // appended with `tag` when set
    const char* tag = "";

    static void OnLoaded(void* primary, void* self, void* data2, ResolveObject* object)
    {
        LoadRecord* r = static_cast<LoadRecord*>(self);
        ++r->calls;
        r->primary = primary;
        r->data2 = data2;
        r->object = object;
        if (r->order)
            *r->order += std::string(r->tag) + " ";
    }
};
} // namespace test
} // namespace kiv
