#include "ArchiveFileSystemRead.h"

#include "kivFile/ArchiveIndex.h"
#include "kivFile/DadezArchiveFileSystem.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/HashSet.h"
#include "kivSys/TraceLog.h"
#include "platform/Debugger.h"
#include "platform/RawFile.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
uint32 ArchiveIndexReceiver::ReceiveData(FileRequest*, const void* data, uint32 bytes, uint32 requestOffset, bool&)
{
    if (requestOffset < m_capacity)
    {
        const uint32 n = bytes < m_capacity - requestOffset ? bytes : m_capacity - requestOffset;
        std::memcpy(m_pDest + requestOffset, data, n);
        if (requestOffset + n > m_received)
            m_received = requestOffset + n;
    }
    return bytes;
}

uint32 DadezReadBreakReceiver::ReceiveData(FileRequest* request, const void* data, uint32 bytes,
                                           uint32 requestOffset, bool& lockData)
{
    if (m_empty)
        return m_fileSize > requestOffset ? m_fileSize - requestOffset : bytes;
    if (m_breakDistance != kNoBreak && m_breakDistance >= requestOffset && m_breakDistance - requestOffset < bytes)
    {
        TraceLogPrintf(GetArchiveLogId(), "Archive read breakpoint reached at byte %u of the read", m_breakDistance);
        KIV_BREAKPOINT();
    }
    return m_pInner->ReceiveData(request, data, bytes, requestOffset, lockData);
}

void DadezReadBreakReceiver::RequestStarted(FileRequest* request, uint32 fileSize)
{
    m_fileSize = fileSize;
    m_pInner->RequestStarted(request, m_empty ? 0 : fileSize);
}

void DadezReadBreakReceiver::RequestCancelled(FileRequest* request)
{
    FileReceiver* inner = m_pInner;
    KIV_DELETE(this);
    inner->RequestCancelled(request);
}

void DadezReadBreakReceiver::RequestCompleted(FileRequest* request)
{
    FileReceiver* inner = m_pInner;
    KIV_DELETE(this);
    inner->RequestCompleted(request);
}

namespace
{
// The armed read breakpoint, parsed whenever the option changes.
struct ReadBreakpoint
{
    bool m_armed = false;
    uint32 m_part = 0;
    uint32 m_offset = 0;
};
ReadBreakpoint s_readBreak;

void OnReadBreakpointChanged(Option<const char*>* option)
{
    int part = 0;
    unsigned offset = 0;
    const char* text = option->Get();
    s_readBreak.m_armed = text && std::sscanf(text, "%d:%u", &part, &offset) == 2;
    s_readBreak.m_part = uint32(part);
    s_readBreak.m_offset = offset;
}
} // namespace

namespace ArchiveOptions
{
Option<const char*>& ReadBreakpoint()
{
    static Option<const char*> s_option("kivResource/Dadez/Archive read breakpoint", "");
    static const bool s_init = [] {
        s_option.AddName("DadezReadBreak");
        s_option.SetFlags(0x22);
        s_option.SetOnPostModify(&OnReadBreakpointChanged);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& WriteFileOrder()
{
    static Option<bool> s_option("kivResource/Dadez/Write file access list to tigerorder.txt", false);
    static const bool s_init = [] {
        s_option.AddName("writetigerfileorder");
        s_option.SetFlags(0x22);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

namespace
{
// Registered before main, so the command line can name them.
const bool s_registered = (ReadBreakpoint(), WriteFileOrder(), true);
} // namespace
} // namespace ArchiveOptions

FileRequest* RequestArchiveRead(File* partFile, uint32 partIndex, FileReceiver* receiver, const char* fileName,
                                uint32 partOffset, uint32 size)
{
    uint32 breakDistance = DadezReadBreakReceiver::kNoBreak;
    if (s_readBreak.m_armed && s_readBreak.m_part == partIndex && s_readBreak.m_offset >= partOffset &&
        s_readBreak.m_offset - partOffset < size)
        breakDistance = s_readBreak.m_offset - partOffset;
    FileReceiver* target = receiver;
    if (breakDistance != DadezReadBreakReceiver::kNoBreak || size == 0)
        target = KIV_NEW(DadezReadBreakReceiver, GetFileMemTag(), receiver, breakDistance, size == 0);
    FileRequest* request = partFile->RequestRead(target, fileName, partOffset);
    KIV_ASSERT_MSG(request, "pRequest");
    if (!request)
    {
        if (target != receiver)
            KIV_DELETE(target);
        return nullptr;
    }
    // Size 0 reads to the end of the part; for an empty file the wrapper skips all
    // of it at once (and reports a size of 0), so nothing of a neighbour leaks out.
    request->SetSize(size);
    return request;
}

namespace
{
struct AccessList
{
    platform::RawFileHandle m_file = platform::kInvalidRawFile;
    bool m_opened = false;
    HashSet<uint32>* m_pWritten = nullptr;
};
AccessList s_accessList;
} // namespace

void RecordArchiveAccess(const char* fileName, const char* configName)
{
    Option<bool>& option = ArchiveOptions::WriteFileOrder();
    if (!option.Get() || DadezDirectOffsetRequest::IsDirect(fileName))
        return;
    AccessList& list = s_accessList;
    if (!list.m_opened)
    {
        list.m_opened = true;
        list.m_file = platform::RawFileCreate("tigerorder.txt");
        KIV_ASSERT_MSG(list.m_file != platform::kInvalidRawFile, "pOrderFile");
        if (list.m_file == platform::kInvalidRawFile)
        {
            TraceLogPrintf(GetArchiveLogId(), "tigerorder.txt cannot be written; the access list is off");
            option.Set(false);
            list.m_opened = false;
            return;
        }
        list.m_pWritten = KIV_NEW(HashSet<uint32>, GetFileMemTag(), GetFileMemTag());
        char line[64];
        const int n = std::snprintf(line, sizeof(line), "@config=%s\n", configName ? configName : "");
        platform::RawFileWrite(list.m_file, line, uint32(n < int(sizeof(line)) ? n : int(sizeof(line)) - 1));
    }
    const uint32 hash = ArchiveNameHash(fileName);
    if (list.m_pWritten->contains(hash))
        return;
    list.m_pWritten->insert(hash);
    platform::RawFileWrite(list.m_file, fileName, uint32(std::strlen(fileName)));
    platform::RawFileWrite(list.m_file, "\n", 1);
    platform::RawFileFlush(list.m_file);
}

void CloseArchiveAccessList()
{
    AccessList& list = s_accessList;
    if (list.m_file != platform::kInvalidRawFile)
        platform::RawFileClose(list.m_file);
    list.m_file = platform::kInvalidRawFile;
    if (list.m_pWritten)
        KIV_DELETE(list.m_pWritten);
    list.m_pWritten = nullptr;
    list.m_opened = false;
}
} // namespace kiv
