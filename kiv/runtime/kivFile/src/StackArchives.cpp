#include "StackArchives.h"

#include "kivFile/ArchiveFileSystemBase.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivFile/MSFileSystem.h"
#include "kivFile/MultiFileSystem.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/OptionBase.h"
#include "kivSys/OptionManager.h"

#include "kivFile/ArchiveFileSystem.h"
#include "kivFile/MultiLanguageDadezArchiveFileSystem.h"

namespace kiv
{
namespace
{
ArchiveFileSystemBase* s_pMainArchive = nullptr;
ArchiveFileSystemBase* s_pPatchArchive = nullptr;
FileSystem* s_pSectionLayer = nullptr;
MSFileSystem* s_pArchiveLeaf = nullptr;
} // namespace

ArchiveFileSystemBase* CreateArchiveFileSystem()
{
    KIV_ASSERT_MSG(s_pArchiveLeaf != nullptr, "InitFileSystem first");
    FileSystem* below = s_pArchiveLeaf ? static_cast<FileSystem*>(s_pArchiveLeaf) : GetWin32FileSystem();
    if (FileOptions::AllowDadezArchive().Get())
    {
        DebugPrintf("Dadez Archive\n");
        return KIV_NEW(MultiLanguageDadezArchiveFileSystem, GetFileMemTag(), below);
    }
    return KIV_NEW(ArchiveFileSystem, GetFileMemTag(), below);
}

void MountPatchArchive()
{
    if (!FileOptions::AllowDadezArchive().Get() || !s_pArchiveLeaf)
        return;
    DebugPrintf("Checking for local patch\n");
    if (!s_pArchiveLeaf->FileExists("PATCH1.000.dadez"))
        return;
    s_pPatchArchive = CreateArchiveFileSystem();
    if (s_pPatchArchive && s_pPatchArchive->OpenArchive("PATCH1.000"))
    {
        DebugPrintf("Local patch mount SUCCESS\n");
        MultiFileSystem* base = GetBaseMultiFileSystem();
        if (base)
        {
            base->Add(s_pPatchArchive, false, true);
            base->SetName(s_pPatchArchive, "PATCH1.000");
        }
    }
    else
        DebugPrintf("Local patch mount fail\n");
}

bool MountArchivesInto(MSFileSystem* win32, MultiFileSystem* baseMulti)
{
    s_pArchiveLeaf = win32;
    DebugPrintf("ArchiveFileSystem Dbg\n");
    if (FileOptions::AllowDadezArchive().Get())
        FileOptions::AllowDadezArchive().Set(win32->FileExists("BIGFILE.000.dadez"));
    s_pMainArchive = CreateArchiveFileSystem();
    const bool result = s_pMainArchive && s_pMainArchive->OpenArchive("BIGFILE.000");
    if (result)
    {
        DebugPrintf("Main bigfile mount success\n");
        baseMulti->Add(s_pMainArchive, false, true);
        baseMulti->SetName(s_pMainArchive, "BIGFILE.000");
    }
    else
        DebugPrintf("Main bigfile mount fail\n");
    MountPatchArchive();
    DebugPrintf("Done ArchiveFileSystem Dbg\n");
    KIV_ASSERT_MSG(result, "result");
    if (result)
    {
        // The game registers the configuration option; without it there is
        // nothing to tell.
        const char* config = s_pMainArchive->GetArchiveInfo();
        OptionBase* option = OptionManager::Get()->FindOptionByName("Main/SRConfig");
        if (option && config)
            option->SetFromString(config, "Main/SRConfig", kOptionSourceLive);
    }
    return result;
}

void InitDadezSectionLayer(FileSystem* layer)
{
    KIV_ASSERT_MSG(FileOptions::AllowDadezArchive().Get(), "g_dadezArchive");
    KIV_ASSERT_MSG(layer != nullptr, "layer");
    if (!layer || s_pSectionLayer)
        return;
    s_pSectionLayer = layer;
    SetFileSystem(layer);
}

void ShutdownSectionLayer()
{
    KIV_DELETE(s_pSectionLayer);
    s_pSectionLayer = nullptr;
}

void ShutdownArchives()
{
    MultiFileSystem* base = GetBaseMultiFileSystem();
    if (base && s_pPatchArchive)
        base->Remove(s_pPatchArchive);
    if (base && s_pMainArchive)
        base->Remove(s_pMainArchive);
    KIV_DELETE(s_pPatchArchive);
    s_pPatchArchive = nullptr;
    KIV_DELETE(s_pMainArchive);
    s_pMainArchive = nullptr;
    s_pArchiveLeaf = nullptr;
}
} // namespace kiv
