#include "kivFile/MultiLanguageDadezArchiveFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
MultiLanguageDadezArchiveFileSystem* s_pInstances = nullptr;
int32 s_languages[MultiLanguageDadezArchiveFileSystem::kNumLanguageSlots] = {-1, -1};
IArchiveLanguageNames* s_pLanguageNames = nullptr;

// Until the locale module registers its table: the languages in its id order.
const char* const kBuiltInLanguageNames[] = {
    "english", "french", "german", "italian", "spanish", "japanese", "portuguese",
};
} // namespace

MultiLanguageDadezArchiveFileSystem::MultiLanguageDadezArchiveFileSystem(FileSystem* win32)
    : ArchiveFileSystemBase(&m_inner), m_pWin32(win32), m_base(win32), m_isOpen(false), m_pNextInstance(nullptr)
{
    m_inner.Add(&m_base, false, false);
    m_pLanguages[0] = m_pLanguages[1] = nullptr;
    m_baseName[0] = 0;
    m_pNextInstance = s_pInstances;
    s_pInstances = this;
}

MultiLanguageDadezArchiveFileSystem::~MultiLanguageDadezArchiveFileSystem()
{
    for (MultiLanguageDadezArchiveFileSystem** p = &s_pInstances; *p; p = &(*p)->m_pNextInstance)
    {
        if (*p == this)
        {
            *p = m_pNextInstance;
            break;
        }
    }
    for (uint32 i = 0; i < kNumLanguageSlots; ++i)
    {
        if (m_pLanguages[i])
        {
            m_inner.Remove(m_pLanguages[i]);
            KIV_DELETE(m_pLanguages[i]);
        }
    }
    m_inner.Remove(&m_base);
}

bool MultiLanguageDadezArchiveFileSystem::OpenArchive(const char* name)
{
    KIV_ASSERT_MSG(!m_isOpen, "!m_isOpen");
    if (m_isOpen)
        return false;
    std::snprintf(m_baseName, sizeof(m_baseName), "%s", name);
    if (char* cut = std::strstr(m_baseName, ".000"))
        *cut = 0;
    m_isOpen = m_base.OpenArchive(name);
    LoadLanguageArchives();
    return m_isOpen;
}

const char* MultiLanguageDadezArchiveFileSystem::GetArchiveInfo()
{
    return m_base.GetArchiveInfo();
}

void MultiLanguageDadezArchiveFileSystem::LoadLanguageArchives()
{
    if (!m_isOpen)
        return;
    // Every old language archive goes before any new one opens: a language moving
    // from the second slot to the first would otherwise meet its own archive id
    // still open in the other slot and fail to open.
    for (uint32 slot = 0; slot < kNumLanguageSlots; ++slot)
    {
        if (m_pLanguages[slot])
        {
            m_inner.Remove(m_pLanguages[slot]);
            KIV_DELETE(m_pLanguages[slot]);
            m_pLanguages[slot] = nullptr;
        }
    }
    for (uint32 slot = 0; slot < kNumLanguageSlots; ++slot)
    {
        const int32 id = s_languages[slot];
        if (id == -1)
            continue;
        const char* language = GetLanguageName(id);
        if (!language)
        {
            TraceLogPrintf(GetArchiveLogId(), "No name for language %d: its archive is not loaded", int(id));
            continue;
        }
        char name[kMaxBaseName + 64];
        std::snprintf(name, sizeof(name), "%s_%s.000", m_baseName, language);
        for (char* c = name; *c; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = char(*c - 'a' + 'A');
        DadezArchiveFileSystem* archive = KIV_NEW(DadezArchiveFileSystem, GetFileMemTag(), m_pWin32);
        if (archive->OpenArchive(name))
        {
            archive->SetSpecMask(m_base.GetSpecMask());
            m_pLanguages[slot] = archive;
            m_inner.Add(archive, false, false);
        }
        else
            KIV_DELETE(archive);
    }
}

void MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(int32 first, int32 second)
{
    LockFileSystem();
    if (first != s_languages[0] || second != s_languages[1])
    {
        s_languages[0] = first;
        s_languages[1] = (second == first) ? -1 : second;
        for (MultiLanguageDadezArchiveFileSystem* p = s_pInstances; p; p = p->m_pNextInstance)
            p->LoadLanguageArchives();
    }
    UnlockFileSystem();
}

int32 MultiLanguageDadezArchiveFileSystem::GetArchiveLanguage(uint32 slot)
{
    return slot < kNumLanguageSlots ? s_languages[slot] : -1;
}

void MultiLanguageDadezArchiveFileSystem::SetLanguageNames(IArchiveLanguageNames* names)
{
    s_pLanguageNames = names;
}

const char* MultiLanguageDadezArchiveFileSystem::GetLanguageName(int32 languageId)
{
    if (s_pLanguageNames)
        return s_pLanguageNames->GetLanguageName(languageId);
    if (languageId < 0 || uint32(languageId) >= KIV_ARRAY_COUNT(kBuiltInLanguageNames))
        return nullptr;
    return kBuiltInLanguageNames[languageId];
}
} // namespace kiv
