#include "kivFile/FSVariantFile.h"

#include "kivFile/HostPath.h"
#include "kivFile/MSFileSystem.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "platform/RawFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiv
{
FSSpecFile::FSSpecFile(FileSystem* below) : FileSystemLayer(below), m_specMask(1)
{
}

void FSSpecFile::SetSpecMask(uint32 specMask)
{
    KIV_ASSERT_MSG(specMask != 0, "specMask");
    if (specMask)
        m_specMask = specMask;
}

bool FSSpecFile::SelectVariant(const char* text, uint32 size, uint32 mask, char* out, uint32 outSize)
{
    uint32 pos = 0;
    while (pos < size)
    {
        uint32 end = pos;
        while (end < size && text[end] != '\n')
            ++end;
        uint32 lineLen = end - pos;
        if (lineLen > MAX_LINE)
            lineLen = MAX_LINE;
        // A line: 8 hex digits, a separator, the name; the carriage return
        // before the line feed is not part of the name.
        if (lineLen >= 10)
        {
            char digits[9];
            std::memcpy(digits, text + pos, 8);
            digits[8] = 0;
            char* parsedEnd = nullptr;
            const unsigned long lineMask = std::strtoul(digits, &parsedEnd, 16);
            uint32 nameLen = lineLen - 9;
            if (text[pos + lineLen - 1] == '\r')
                --nameLen;
            if (parsedEnd == digits + 8 && (uint32(lineMask) & mask) == mask && nameLen > 0)
            {
                if (nameLen >= outSize)
                    return false;
                std::memcpy(out, text + pos + 9, nameLen);
                out[nameLen] = 0;
                return true;
            }
        }
        pos = end + 1;
    }
    return false;
}

char* FSSpecFile::ReadSpecFile(const char* specName, uint32& size)
{
    size = m_pNext->GetFileSize(specName);
    if (size == 0)
        return nullptr;
    // Read synchronously through the host path layer, resolving the leaf's
    // mounts: this may be reached from inside a receiver callback of the
    // unthreaded stack, where a read request could not be completed.
    char path[512];
    std::snprintf(path, sizeof(path), "%s", specName);
    // The leaf that serves the name knows its mounts.
    if (MSFileSystem* leaf = dynamic_cast<MSFileSystem*>(m_pNext->GetRealFileSystem(specName)))
        leaf->ResolveName(specName, path, sizeof(path));
    char host[512];
    if (!ResolveHostPath(path, host, sizeof(host)))
        return nullptr;
    platform::RawFileHandle file = platform::RawFileOpenRead(host);
    if (file == platform::kInvalidRawFile)
        return nullptr;
    char* buffer = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), size, GetFileMemTag()));
    const bool ok = buffer && platform::RawFileRead(file, buffer, size) == int32(size);
    platform::RawFileClose(file);
    if (!ok && buffer)
    {
        Alloc::GetDefaultAllocator()->Free(buffer);
        buffer = nullptr;
    }
    return buffer;
}

void FSSpecFile::Translate(const char* fileName, char* out, uint32 outSize)
{
    std::snprintf(out, outSize, "%s", fileName ? fileName : "");
    if (!fileName)
        return;
    char specName[512];
    if (std::snprintf(specName, sizeof(specName), "%s__spec.txt", fileName) >= int(sizeof(specName)))
        return;
    if (!m_pNext->FileExists(specName))
        return;
    uint32 size = 0;
    char* text = ReadSpecFile(specName, size);
    bool selected = false;
    if (text)
    {
        selected = SelectVariant(text, size, m_specMask, out, outSize);
        KIV_ASSERT_MSG(selected, "No variant in the variant list matches the mask");
        Alloc::GetDefaultAllocator()->Free(text);
    }
    if (!selected)
        std::snprintf(out, outSize, "%s", specName);
}

FileRequest* FSSpecFile::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    char name[512];
    Translate(fileName, name, sizeof(name));
    return m_pNext->RequestRead(receiver, fileName ? name : nullptr, startOffset);
}

File* FSSpecFile::OpenFile(const char* fileName)
{
    char name[512];
    Translate(fileName, name, sizeof(name));
    return m_pNext->OpenFile(name);
}

bool FSSpecFile::FileExists(const char* fileName)
{
    char name[512];
    Translate(fileName, name, sizeof(name));
    return m_pNext->FileExists(name);
}

uint32 FSSpecFile::GetFileSize(const char* fileName)
{
    char name[512];
    Translate(fileName, name, sizeof(name));
    return m_pNext->GetFileSize(name);
}
} // namespace kiv
