#include "kivFile/FileSystemStack.h"

#include "kivFile/DadezArchiveFileSystem.h"
#include "kivFile/FSVariantFile.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileReceivers.h"
#include "kivFile/MSFileSource.h"
#include "kivFile/MSFileSystem.h"
#include "kivFile/MSThreadedFileSystem.h"
#include "kivFile/MultiFileSystem.h"
#include "kivFile/ResolveDecompressor.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/OptionManager.h"
#include "kivSys/SymbolManager.h"

#include "StackArchives.h"

kiv::FileSystem* g_pFS = nullptr;

namespace kiv
{
namespace
{
MSFileSystem* s_pWin32 = nullptr;
MultiFileSystem* s_pBaseMulti = nullptr;
FSSpecFile* s_pSpecFile = nullptr;
FileSystem* s_pDecompressor = nullptr;
MSThreadedFileSystem* s_pThreaded = nullptr;

// The symbol table file is read through the stack like every other file.
class StackSymbolFileReader : public ISymbolFileReader
{
public:
    void* ReadWholeFile(const char* path, uint32* size) override
    {
        return g_pFS ? LoadFile(path, Alloc::GetDefaultAllocator(), GetFileMemTag(), size) : nullptr;
    }
};
StackSymbolFileReader s_symbolFileReader;
} // namespace

void InitFileSystem()
{
    if (!s_pBaseMulti)
        s_pBaseMulti = KIV_NEW(MultiFileSystem, GetFileMemTag());
    KIV_ASSERT_MSG(g_pFS == nullptr, "g_pFS == 0");
    if (!s_pWin32)
    {
        s_pWin32 = KIV_NEW(MSFileSystem, GetFileMemTag());
        s_pWin32->AddMount("native", "");
        s_pWin32->AddMount("local", "");
        s_pWin32->SetDefaultMount("local");
    }
    g_pFS = s_pBaseMulti;
    SymbolManager::SetFileReader(&s_symbolFileReader);
}

bool MountArchives(bool archiveMode)
{
    KIV_ASSERT_MSG(s_pWin32 && s_pBaseMulti, "InitFileSystem first");
    if (!s_pWin32 || !s_pBaseMulti)
        return false;
    if (!archiveMode)
    {
        FileOptions::AllowDadezArchive().Set(false);
        s_pSpecFile = KIV_NEW(FSSpecFile, GetFileMemTag(), s_pWin32);
        KIV_ASSERT_MSG(s_pSpecFile != nullptr, "g_pFS");
        if (s_pSpecFile)
            g_pFS = s_pSpecFile;
        return s_pSpecFile != nullptr;
    }
    const bool result = MountArchivesInto(s_pWin32, s_pBaseMulti);
    g_pFS = s_pBaseMulti;
    return result;
}

void InitDecompressorFileSystem()
{
    KIV_ASSERT_MSG(g_pFS != nullptr, "g_pFS");
    if (!g_pFS || s_pDecompressor)
        return;
    s_pDecompressor = KIV_NEW(ResolveDecompressor, GetFileMemTag(), g_pFS);
    if (s_pDecompressor)
        g_pFS = s_pDecompressor;
}

void InitThreadedFileSystem()
{
    KIV_ASSERT_MSG(g_pFS != nullptr, "g_pFS");
    if (!g_pFS || s_pThreaded)
        return;
    s_pThreaded = KIV_NEW(MSThreadedFileSystem, GetFileMemTag(), g_pFS);
    if (s_pThreaded)
        g_pFS = s_pThreaded;
}

void InitUpperFileSystem()
{
    if (FileOptions::UseThreadedFileSystem().Get())
    {
        DebugPrintf("*** USING MULTI THREADED FILE SYSTEM\n");
        InitDecompressorFileSystem();
        InitThreadedFileSystem();
    }
    else
    {
        DebugPrintf("*** USING NON THREADED FILE SYSTEM\n");
        InitDecompressorFileSystem();
    }
}

void ShutdownFileSystem()
{
    KIV_ASSERT_MSG(g_pFS != nullptr, "g_pFS");
    // The section loader's layer and the thread first: nothing may run in the
    // layers below while they go.
    ShutdownSectionLayer();
    KIV_DELETE(s_pThreaded);
    s_pThreaded = nullptr;
    KIV_DELETE(s_pDecompressor);
    s_pDecompressor = nullptr;
    KIV_DELETE(s_pSpecFile);
    s_pSpecFile = nullptr;
    ShutdownArchives();
    CloseArchiveAccessList();
    KIV_DELETE(s_pWin32);
    s_pWin32 = nullptr;
    KIV_DELETE(s_pBaseMulti);
    s_pBaseMulti = nullptr;
    g_pFS = nullptr;
    SymbolManager::SetFileReader(nullptr);
    MSFileSourceDisk::StopReadThread();
}

FileSystem* GetFileSystem()
{
    KIV_ASSERT_MSG(g_pFS != nullptr, "g_pFS");
    return g_pFS;
}

void SetFileSystem(FileSystem* fs)
{
    KIV_ASSERT_MSG(fs != nullptr, "fs");
    if (fs)
        g_pFS = fs;
}

MSFileSystem* GetWin32FileSystem()
{
    return s_pWin32;
}

MultiFileSystem* GetBaseMultiFileSystem()
{
    return s_pBaseMulti;
}

ThreadedFileSystem* GetThreadedFileSystem()
{
    return s_pThreaded;
}

void LockFileSystem()
{
    if (s_pThreaded)
        s_pThreaded->Lock();
}

void UnlockFileSystem()
{
    if (s_pThreaded)
        s_pThreaded->Unlock();
}

namespace
{
// Reads the whole of `fileName` (`size` bytes) into `destination`.
bool ReadWhole(const char* fileName, void* destination, uint32 size)
{
    FileUserBufferReceiver* receiver = KIV_NEW(FileUserBufferReceiver, GetFileMemTag(), destination, size);
    if (!receiver)
        return false;
    FileRequest* request = g_pFS->RequestRead(receiver, fileName, 0);
    if (!request)
    {
        KIV_DELETE(receiver);
        return false;
    }
    // The size taken before: a file that grew meanwhile cannot overrun the buffer.
    request->SetSize(size);
    request->Submit(FileRequest::INTERRUPT);
    const int status = g_pFS->CompleteRequest(request);
    request->Release();
    return status == FileRequest::COMPLETE;
}
} // namespace

uint8* LoadFile(const char* fileName, Allocator* allocator, uint32 tag, uint32* outSize)
{
    if (outSize)
        *outSize = 0;
    KIV_ASSERT_MSG(g_pFS != nullptr, "g_pFS");
    if (!g_pFS || !fileName)
        return nullptr;
    const uint32 size = g_pFS->GetFileSize(fileName);
    if (size == 0 || size == 0xFFFFFFFFu)
        return nullptr;
    if (!allocator)
        allocator = Alloc::GetDefaultAllocator();
    uint8* buffer = static_cast<uint8*>(KIV_ALLOC(allocator, size + 1, tag));
    if (!buffer)
        return nullptr;
    DebugPrintf("Loading %s (%d bytes) into 0x%X\n", fileName, int(size), uint32(uintptr_t(buffer)));
    if (!ReadWhole(fileName, buffer, size))
    {
        allocator->Free(buffer);
        return nullptr;
    }
    buffer[size] = 0;
    if (outSize)
        *outSize = size;
    return buffer;
}

bool ReadFileInto(const char* fileName, void* destination, uint32 capacity)
{
    KIV_ASSERT_MSG(g_pFS != nullptr, "g_pFS");
    if (!g_pFS || !fileName || !destination)
        return false;
    if (!g_pFS->FileExists(fileName))
    {
        DebugPrintf("Can't find file %s\n", fileName);
        KIV_ASSERT_MSG(false, "Can't find file");
        return false;
    }
    const uint32 size = g_pFS->GetFileSize(fileName);
    if (!KIV_VERIFY(size <= capacity))
        return false;
    return ReadWhole(fileName, destination, size);
}
} // namespace kiv
