#pragma once
// kiv::MultiLanguageDadezArchiveFileSystem: one ".dadez" archive together with
// up to two per-language archives of it. For the archive "BIGFILE.000" and the
// language "english" the language archive is "BIGFILE_ENGLISH.000". Names are
// served by the base archive first, then the first, then the second language
// archive (an inner multi-source file system is the layer below).
//
// Which languages every instance loads is global (SetArchiveLanguages); the
// language names come from the locale service (IArchiveLanguageNames), with a
// built-in table until the locale module registers its own.

#include "kivFile/ArchiveFileSystemBase.h"
#include "kivFile/DadezArchiveFileSystem.h"
#include "kivFile/MultiFileSystem.h"

namespace kiv
{
// Upward service of the locale module: the lower-case name of a language
// ("english", "french", ...), null for an unknown id.
class IArchiveLanguageNames
{
public:
    virtual const char* GetLanguageName(int32 languageId) = 0;

protected:
    ~IArchiveLanguageNames() {}
};

class MultiLanguageDadezArchiveFileSystem : public ArchiveFileSystemBase
{
public:
    enum
    {
        kNumLanguageSlots = 2,
        kMaxBaseName = 164,
    };

    // `win32` is the leaf every archive reads its parts from (not owned).
    explicit MultiLanguageDadezArchiveFileSystem(FileSystem* win32);
    ~MultiLanguageDadezArchiveFileSystem() override;

    // Opens the base archive (asserted once) and the current language archives.
    // The result is whether the base archive opened.
    bool OpenArchive(const char* name) override;
    // The base archive's configuration name.
    const char* GetArchiveInfo() override;

    // The language archives every instance loads; -1 for none. A second id equal
    // to the first counts as none. Takes the file-system lock; reloads only when
    // the pair changes.
    static void SetArchiveLanguages(int32 first, int32 second);
    static int32 GetArchiveLanguage(uint32 slot);
    // Installs the locale's names (null: the built-in table).
    static void SetLanguageNames(IArchiveLanguageNames* names);
    // The name used for `languageId` (null when unknown).
    static const char* GetLanguageName(int32 languageId);

    DadezArchiveFileSystem* GetBaseArchive() { return &m_base; }
    DadezArchiveFileSystem* GetLanguageArchive(uint32 slot) const
    {
        return slot < kNumLanguageSlots ? m_pLanguages[slot] : nullptr;
    }

private:
    void LoadLanguageArchives();

    MultiFileSystem m_inner;
    FileSystem* m_pWin32;
    DadezArchiveFileSystem m_base;
    DadezArchiveFileSystem* m_pLanguages[kNumLanguageSlots];
    char m_baseName[kMaxBaseName];
    bool m_isOpen;
    MultiLanguageDadezArchiveFileSystem* m_pNextInstance;
};
} // namespace kiv
