#include "kivFile/DebugFileSystem.h"

#include "kivFile/FileSystem.h"
#include "kivFile/HostPath.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "platform/RawFile.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
DebugFileSystem* s_pDebugFileSystem = nullptr;
} // namespace

MSDebugFile::MSDebugFile() : m_handle(platform::kInvalidRawFile), m_position(0), m_ReadWrite(READ)
{
    m_Filename[0] = 0;
}

MSDebugFile::~MSDebugFile()
{
    Close();
}

bool MSDebugFile::Open(const char* fileName, int mode)
{
    KIV_ASSERT_MSG(!IsOpen(), "!IsOpen()");
    if (IsOpen() || !fileName)
        return false;
    KIV_ASSERT_MSG(std::strlen(fileName) < sizeof(m_Filename), "strlen(aFilename) < sizeof(m_Filename)");
    if (std::strlen(fileName) >= sizeof(m_Filename))
        return false;
    char host[512];
    const bool found = ResolveHostPath(fileName, host, sizeof(host));
    if (mode == WRITE)
        m_handle = host[0] ? platform::RawFileCreate(host) : platform::kInvalidRawFile;
    else
        m_handle = found && platform::RawFileIsRegular(host) ? platform::RawFileOpenRead(host)
                                                              : platform::kInvalidRawFile;
    if (m_handle == platform::kInvalidRawFile)
        return false;
    m_position = 0;
    m_ReadWrite = mode;
    std::snprintf(m_Filename, sizeof(m_Filename), "%s", fileName);
    return true;
}

void MSDebugFile::Close()
{
    if (m_handle != platform::kInvalidRawFile)
        platform::RawFileClose(m_handle);
    m_handle = platform::kInvalidRawFile;
}

uint32 MSDebugFile::Read(void* buffer, uint32 count)
{
    KIV_ASSERT_MSG(IsOpen(), "IsOpen()");
    KIV_ASSERT_MSG(m_ReadWrite == READ, "m_ReadWrite == READ");
    if (!IsOpen() || m_ReadWrite != READ || !buffer)
        return 0;
    const int32 n = platform::RawFileRead(m_handle, buffer, count);
    if (n <= 0)
        return 0;
    m_position += uint32(n);
    return uint32(n);
}

uint32 MSDebugFile::Write(const void* buffer, uint32 count)
{
    KIV_ASSERT_MSG(IsOpen(), "IsOpen()");
    KIV_ASSERT_MSG(m_ReadWrite == WRITE, "m_ReadWrite == WRITE");
    if (!IsOpen() || m_ReadWrite != WRITE || (!buffer && count))
        return 0;
    if (!platform::RawFileWrite(m_handle, buffer, count))
        return 0;
    m_position += count;
    return count;
}

void MSDebugFile::Flush()
{
    KIV_ASSERT_MSG(IsOpen(), "IsOpen()");
    if (IsOpen())
        platform::RawFileFlush(m_handle);
}

bool MSDebugFile::Exists(const char* fileName)
{
    if (!Open(fileName, READ))
        return false;
    Close();
    return true;
}

bool MSDebugFile::IsEndOfFile()
{
    return m_position >= GetSize();
}

uint32 MSDebugFile::GetSize()
{
    KIV_ASSERT_MSG(IsOpen(), "IsOpen()");
    const int64 size = platform::RawFileGetSize(m_handle);
    return size < 0 ? 0u : (size > int64(0xFFFFFFFFu) ? 0xFFFFFFFFu : uint32(size));
}

bool MSDebugFile::IsOpen()
{
    return m_handle != platform::kInvalidRawFile;
}

// --- the file system ---

DebugFileSystem* DebugFileSystem::Get()
{
    KIV_ASSERT_MSG(s_pDebugFileSystem != nullptr, "DebugFileSystem has not been created yet");
    return s_pDebugFileSystem;
}

DebugFile* DebugFileSystem::OpenDebugFile()
{
    return KIV_NEW(MSDebugFile, GetFileMemTag());
}

bool DebugFileSystem::FileExists(const char* fileName)
{
    DebugFile* file = OpenDebugFile();
    if (!file)
        return false;
    const bool exists = file->Exists(fileName);
    KIV_DELETE(file);
    return exists;
}

uint32 DebugFileSystem::GetFileSize(const char* fileName)
{
    DebugFile* file = OpenDebugFile();
    if (!file)
        return 0;
    uint32 size = 0;
    if (file->Open(fileName, DebugFile::READ))
    {
        size = file->GetSize();
        file->Close();
    }
    KIV_DELETE(file);
    return size;
}

void InitDebugFileSystem()
{
    if (!s_pDebugFileSystem)
        s_pDebugFileSystem = KIV_NEW(DebugFileSystem, GetFileMemTag());
}

void ShutdownDebugFileSystem()
{
    KIV_DELETE(s_pDebugFileSystem);
    s_pDebugFileSystem = nullptr;
}

uint8* LoadDebugFile(const char* fileName, Allocator* allocator, uint32 tag, uint32& outSize)
{
    outSize = 0;
    MSDebugFile file;
    if (!file.Open(fileName, DebugFile::READ))
        return nullptr;
    const uint32 size = file.GetSize();
    if (size == 0xFFFFFFFFu)
        return nullptr;
    if (!allocator)
        allocator = Alloc::GetDefaultAllocator();
    uint8* buffer = static_cast<uint8*>(KIV_ALLOC(allocator, size + 1, tag));
    if (!buffer)
        return nullptr;
    DebugPrintf("Loading %s (%d bytes) into 0x%X\n", fileName, int(size), uint32(uintptr_t(buffer)));
    uint32 total = 0;
    while (total < size)
    {
        const uint32 n = file.Read(buffer + total, size - total);
        if (n == 0)
            break;
        total += n;
    }
    if (total != size)
    {
        // Shorter than its size said (changed while read): no partial data.
        allocator->Free(buffer);
        return nullptr;
    }
    buffer[size] = 0;
    outSize = size;
    return buffer;
}
} // namespace kiv
