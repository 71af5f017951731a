#include "kivResource/DRMReceiver.h"

#include "kivResource/ResourceModule.h"

#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"

namespace kiv
{
DRMReceiver::DRMReceiver(const char* name) : m_parser(this, name), m_fileSize(0), m_cancelledForDamage(false)
{
}

DRMReceiver::~DRMReceiver()
{
}

uint32 DRMReceiver::GetCurrentSpecMask()
{
    return GetFileSystem()->GetSpecMask();
}

void DRMReceiver::RequestStarted(FileRequest* request, uint32 fileSize)
{
    KIV_UNUSED(request);
    m_fileSize = fileSize;
    m_parser.SetSpecMask(GetCurrentSpecMask());
    m_parser.SetSuperSkip(ResourceOptions::SuperSkip().Get());
    m_parser.SetStreamSize(fileSize);
    m_parser.SetEmulatedLoad(ResourceOptions::EmulatedDRMLoads().Get(), fileSize);
    TraceLogPrintf(GetResolveLogId(), "Loading %s (%.2f Mb)...\n", m_parser.GetName(),
                   double(fileSize) / (1024.0 * 1024.0));
}

uint32 DRMReceiver::ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                                bool& lockData)
{
    KIV_UNUSED(lockData); // the parser never asks to keep the data in place
    if (m_parser.GetState() == DRMStreamParser::kStateHeader && m_parser.GetPosition() == 0 && request)
        request->SetBlockSize(0);
    const uint32 consumed = m_parser.Consume(data, bytes, requestOffset);
    if (m_parser.IsFailed() && !m_cancelledForDamage)
    {
        // The rest of the file is of no use; its RequestCancelled reports the failure.
        m_cancelledForDamage = true;
        if (request)
            request->Cancel();
    }
    return consumed;
}

void DRMReceiver::RequestCompleted(FileRequest* request)
{
    // A parse suspended by its loader dropped the read; a layer that had
    // already read everything (the block decoder) may still complete it. That
    // is the dropped read ending, not a truncated file.
    if (!m_cancelledForDamage && m_parser.GetState() == DRMStreamParser::kStateSuspended)
    {
        OnStreamCancelled(request);
        return;
    }
    if (m_cancelledForDamage || !m_parser.Finish())
        OnStreamFailed(request);
    else
        OnStreamCompleted(request);
}

void DRMReceiver::RequestCancelled(FileRequest* request)
{
    if (m_cancelledForDamage)
        OnStreamFailed(request);
    else
        OnStreamCancelled(request);
}
} // namespace kiv
