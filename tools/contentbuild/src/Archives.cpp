#include "contentbuild/Archives.h"

#include "contentbuild/Texts.h"

#include "contentwriter/DrmArchivePacker.h"

#include <map>
#include <memory>

namespace kiv
{
namespace contentbuild
{
namespace
{
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

bool LanguageFileArchiveName(const std::string& loosePath, const std::string& language, std::string& out)
{
    const size_t dot = loosePath.rfind('.');
    const std::string tag = "_" + language;
    if (dot == std::string::npos || dot < tag.size() || loosePath.compare(dot - tag.size(), tag.size(), tag) != 0)
        return false;
    const std::string plain = loosePath.substr(0, dot - tag.size()) + loosePath.substr(dot);
    return ContentLayout::ArchiveName(plain, out);
}

bool BuildArchives(const std::string& outRoot, const std::vector<ArchiveInput>& inputs, std::string& error)
{
    // Archive ids: 0 the main archive, 1 + the language id for each language's.
    content::DrmArchivePacker main(0, ContentLayout::Config());
    main.SetPartSize(kSamplePartSize);
    std::map<std::string, std::unique_ptr<content::DrmArchivePacker>> languages;
    for (const ArchiveInput& in : inputs)
    {
        Bytes bytes;
        if (!ReadWhole(outRoot + "/" + in.m_loosePath, bytes))
        {
            error = "cannot read " + outRoot + "/" + in.m_loosePath;
            return false;
        }
        std::string name;
        content::DrmArchivePacker* packer = &main;
        if (in.m_language.empty())
        {
            if (!ContentLayout::ArchiveName(in.m_loosePath, name))
            {
                error = in.m_loosePath + " lies below neither root";
                return false;
            }
        }
        else
        {
            const int32_t id = LanguageId(in.m_language);
            if (id < 0 || !LanguageFileArchiveName(in.m_loosePath, in.m_language, name))
            {
                error = in.m_loosePath + " is not a file of language \"" + in.m_language + "\"";
                return false;
            }
            std::unique_ptr<content::DrmArchivePacker>& p = languages[in.m_language];
            if (!p)
            {
                p.reset(new content::DrmArchivePacker(uint32_t(1 + id), ContentLayout::Config()));
                p->SetPartSize(kSamplePartSize);
            }
            packer = p.get();
        }
        if (EndsWith(in.m_loosePath, ".drm"))
        {
            if (!packer->AddResource(name, bytes, &error))
                return false;
        }
        else
            packer->AddFile(name, bytes);
    }
    std::vector<std::pair<std::string, content::DrmArchivePacker*>> archives = {{"BIGFILE.000", &main}};
    for (auto& l : languages)
        archives.push_back({content::LanguageArchiveName("BIGFILE", l.first), l.second.get()});
    for (const auto& a : archives)
    {
        const content::OutputFiles files = a.second->Build(a.first, &error);
        if (files.empty())
            return false;
        for (const content::OutputFile& f : files)
            if (!WriteIfChanged(outRoot + "/" + f.m_name, f.m_bytes, error))
                return false;
    }
    return true;
}
} // namespace contentbuild
} // namespace kiv
