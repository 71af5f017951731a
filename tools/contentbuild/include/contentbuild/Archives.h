#pragma once
// The archive step: the loose files of the world, packed into the shipping
// form in the game's root folder. Resource files (".drm") go in their
// archive-path form with compressed section streams; every other file as it
// is. A file given for a language goes into that language's archive
// ("BIGFILE_<LANGUAGE>.000") under its name without the "_<language>" before
// its extension ("local/locals_french.bin" is "PC-W\local\locals.bin" there).

#include "contentbuild/ContentLayout.h"

namespace kiv
{
namespace contentbuild
{
struct ArchiveInput
{
    std::string m_loosePath; // below the game's root folder
    std::string m_language;  // "" for the main archive
};

enum : uint32_t
{
    // Small parts, so the sample world spans several: the multi-part reads
    // run on real content.
    kSamplePartSize = 256 * 1024,
};

// The archive name of a language file: its loose name without "_<language>".
bool LanguageFileArchiveName(const std::string& loosePath, const std::string& language, std::string& out);
bool BuildArchives(const std::string& outRoot, const std::vector<ArchiveInput>& inputs, std::string& error);
} // namespace contentbuild
} // namespace kiv
