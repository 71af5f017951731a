#pragma once
// Fixture for loads through the archive index: DRM files built for the archive
// are placed, with each section's stream as a file of its own, in a generated
// main archive (id 0) and patch archive (id 1); the stack is the Win32 leaf,
// both archives in a multi-source file system, and the section loader's layer
// on top as g_pFS.

#include "kivResource/DadezSectionFSLayer.h"
#include "kivResource/DadezSectionLoader.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveSection.h"

#include "contentwriter/ArchiveWriter.h"
#include "contentwriter/DrmBuilder.h"
#include "kivFile/DadezArchiveFileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivFile/MSFileSystem.h"
#include "kivFile/MultiFileSystem.h"
#include "kivSys/Alloc.h"
#include "testsupport/FileSystemPump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kiv
{
namespace test
{
class DadezFixture : public ::testing::Test
{
protected:
    struct Drm
    {
        std::string name;
        content::DrmBuilder* builder;
        int archive;                 // 0 main, 1 patch: where its entry and sections go
    };

    void SetUp() override
    {
        char pattern[] = "/tmp/kivdadez_test_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(nullptr, made);
        m_dir = made;
        Resolve::Init("");
    }

    void TearDown() override
    {
        if (m_pLayer)
            m_pLayer->Synchronize();
        Resolve::Shutdown();
        DadezSectionLoader::Reset();
        g_pFS = nullptr;
        if (m_pLayer)
            KIV_DELETE(m_pLayer);
        m_pLayer = nullptr;
        m_multi.reset();
        m_archives[0].reset();
        m_archives[1].reset();
        m_leaf.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Builds both archives from `drms` and mounts them. Every section's stream
    // is stored once per unique id ("sec<id>"), in the archive of the first file
    // that names it. `partSize` splits the archives into parts.
    void Mount(const std::vector<Drm>& drms, uint32 partSize = 1u << 30)
    {
        for (const Drm& d : drms)
            d.builder->SetArchivePath(true);
        // Two passes: the records only change values, not sizes, so the second
        // archive has the layout the first one measured.
        content::OutputFiles files[2];
        for (int pass = 0; pass < 2; ++pass)
        {
            content::DadezWriter writers[2] = {content::DadezWriter(0), content::DadezWriter(1)};
            writers[0].SetPartSize(partSize);
            writers[1].SetPartSize(partSize);
            std::map<uint32_t, int> stored;
            for (const Drm& d : drms)
            {
                const content::Bytes bytes = d.builder->Build();
                ASSERT_FALSE(bytes.empty()) << d.builder->GetError();
                writers[d.archive].Add(d.name, bytes);
                const content::DrmBuilder::Layout& layout = d.builder->GetLayout();
                for (size_t i = 0; i < layout.sectionStream.size(); ++i)
                {
                    const uint32_t uid = UniqueIdOf(bytes, uint32_t(i));
                    if (stored.count(uid))
                        continue;
                    stored[uid] = d.archive;
                    writers[d.archive].Add(SectionName(uid), layout.sectionStream[i]);
                }
            }
            for (int a = 0; a < 2; ++a)
            {
                files[a] = writers[a].Build(a == 0 ? "BIGFILE.000" : "PATCH1.000");
                ASSERT_FALSE(files[a].empty());
            }
            if (pass == 1)
                break;
            for (const Drm& d : drms)
            {
                const content::Bytes bytes = d.builder->Build();
                for (size_t i = 0; i < d.builder->GetLayout().sectionStream.size(); ++i)
                {
                    const uint32_t uid = UniqueIdOf(bytes, uint32_t(i));
                    uint32_t size = 0, location = 0;
                    ASSERT_TRUE(Locate(files[stored[uid]], SectionName(uid), size, location));
                    d.builder->SetArchiveRecord(SectionNameIn(*d.builder, bytes, uint32_t(i)), location,
                                                size ? size : 1, location & ~0x7FFu);
                }
            }
        }
        std::string error;
        ASSERT_TRUE(content::WriteFiles(m_dir, files[0], &error)) << error;
        ASSERT_TRUE(content::WriteFiles(m_dir, files[1], &error)) << error;
        m_numParts = uint32(files[0].size());

        m_leaf.reset(new MSFileSystem);
        m_leaf->AddMount("local", m_dir.c_str());
        m_leaf->SetDefaultMount("local");
        m_multi.reset(new MultiFileSystem);
        for (int a = 0; a < 2; ++a)
        {
            m_archives[a].reset(new DadezArchiveFileSystem(m_leaf.get()));
            ASSERT_TRUE(m_archives[a]->OpenArchive(a == 0 ? "BIGFILE.000" : "PATCH1.000"));
        }
        m_multi->Add(m_archives[1].get(), false, true);
        m_multi->Add(m_archives[0].get(), false, false);
        m_pLayer = DadezSectionFSLayer::Create(m_multi.get());
        ASSERT_NE(nullptr, m_pLayer);
        g_pFS = m_pLayer;
    }

    // Drives the file system until `done` holds; false after 20 s.
    bool PumpUntil(const std::function<bool()>& done) { return PumpFileSystemUntil(done); }
    bool PumpUntilLoaded(ResolveObject* object)
    {
        return PumpUntil([&] { return object->IsLoaded() && !g_pFS->IsBusy(); });
    }

    static std::string SectionName(uint32_t uid) { return "sec" + std::to_string(uid); }

    // The unique id of section `i` in a built archive-path file.
    static uint32_t UniqueIdOf(const content::Bytes& drm, uint32_t i)
    {
        const uint32_t numSections = Read32(drm, 24);
        const uint32_t lists = Read32(drm, 4) + Read32(drm, 8);
        return Read32(drm, 32 + 20 * numSections + lists + 16 * i);
    }
    // The builder's name of section `i` (builders in these tests name them "s<i>").
    static std::string SectionNameIn(const content::DrmBuilder&, const content::Bytes&, uint32_t i)
    {
        return "s" + std::to_string(i);
    }
    static uint32_t Read32(const content::Bytes& b, size_t at)
    {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }
    // Finds `name` in a built archive's index.
    static bool Locate(const content::OutputFiles& files, const std::string& name, uint32_t& size, uint32_t& location)
    {
        const content::Bytes& index = files[0].m_bytes;
        const uint32_t hash = content::ArchiveNameHash(name.c_str());
        const uint32_t count = Read32(index, 12);
        for (uint32_t r = 0; r < count; ++r)
        {
            const size_t at = 52 + 16 * r;
            if (Read32(index, at) != hash)
                continue;
            size = Read32(index, at + 8);
            location = Read32(index, at + 12);
            return true;
        }
        return false;
    }

    std::string m_dir;
    std::unique_ptr<MSFileSystem> m_leaf;
    std::unique_ptr<DadezArchiveFileSystem> m_archives[2];
    std::unique_ptr<MultiFileSystem> m_multi;
    DadezSectionFSLayer* m_pLayer = nullptr;
    uint32 m_numParts = 0;
};
} // namespace test
} // namespace kiv
