// The buffer and callback half of the tool link. Main thread only.

#include "kivSys/GUIComm.h"

#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstring>

kiv::GUIComm* g_guiComm = nullptr;

namespace kiv
{
namespace
{
uint32 GUICommDeferredEntrySize(uint32 length)
{
    return (uint32(sizeof(SkarnGuiMsg)) + length + 3u) & ~3u;
}
} // namespace

GUIComm::GUIComm() : m_connected(false), m_numCallbacks(0), m_deferredEnd(0), m_uploadOffset(0)
{
    std::memset(m_callbacks, 0, sizeof(m_callbacks));
    std::memset(m_connectHooks, 0, sizeof(m_connectHooks));
    std::memset(m_frameSenders, 0, sizeof(m_frameSenders));
}

GUIComm::~GUIComm()
{
    if (g_guiComm == this)
        g_guiComm = nullptr;
}

GUIComm* GUIComm::GetConnected()
{
    return (g_guiComm && g_guiComm->IsConnected()) ? g_guiComm : nullptr;
}

uint8* GUIComm::GetUploadSpace(uint32& bytesFree)
{
    bytesFree = kUploadBytes - m_uploadOffset;
    return m_upload + m_uploadOffset;
}

void GUIComm::CommitUpload(uint32 bytesUsed)
{
    KIV_ASSERT_MSG(bytesUsed == 0 || bytesUsed >= sizeof(SkarnGuiMsg), "bytes == 0 || bytes >= sizeof(SkarnGuiMsg)");
    KIV_ASSERT_MSG(m_uploadOffset + bytesUsed < kUploadBytes, "m_uploadOffset < (16*1024)");
    // A caller that overran the space it was given has already done the
    // damage; keep the fill inside the buffer so the flush stays in bounds.
    if (m_uploadOffset + bytesUsed > kUploadBytes)
        bytesUsed = kUploadBytes - m_uploadOffset;
    m_uploadOffset += bytesUsed;
}

bool GUIComm::QueueMessage(const SkarnGuiMsg* msg, const void* payload)
{
    if (!IsConnected() || !msg)
        return false;
    const uint32 size = uint32(sizeof(SkarnGuiMsg)) + msg->length;
    if (m_uploadOffset + size >= kUploadBytes)
        FlushUpload();
    KIV_ASSERT_MSG(m_uploadOffset + size < kUploadBytes,
                   "(m_uploadOffset+msg->length+sizeof(SkarnGuiMsg)) < (16*1024)");
    if (m_uploadOffset + size >= kUploadBytes)
        return false;
    uint8* out = m_upload + m_uploadOffset;
    std::memcpy(out, &msg->id, 2);
    std::memcpy(out + 2, &msg->length, 2);
    std::memcpy(out + 4, &msg->type, 4);
    if (msg->length)
    {
        if (payload)
            std::memcpy(out + sizeof(SkarnGuiMsg), payload, msg->length);
        else
            std::memset(out + sizeof(SkarnGuiMsg), 0, msg->length);
    }
    m_uploadOffset += size;
    return true;
}

bool GUIComm::SendMessage(uint16 id, uint32 type, uint16 length, const void* payload)
{
    const SkarnGuiMsg msg = {id, length, type};
    QueueMessage(&msg, payload);
    return true;
}

bool GUIComm::SendMessage(uint16 id, uint32 type)
{
    return SendMessage(id, type, 0, nullptr);
}

void GUIComm::AddCallback(Callback callback)
{
    KIV_ASSERT_MSG(m_numCallbacks < kMaxCallbacks, "m_numCallbacks < 32");
    if (!callback || m_numCallbacks >= kMaxCallbacks)
        return;
    m_callbacks[m_numCallbacks++] = callback;
}

int GUIComm::RemoveCallback(Callback callback)
{
    int i = 0;
    for (; i < m_numCallbacks; ++i)
    {
        if (m_callbacks[i] == callback)
        {
            --m_numCallbacks;
            m_callbacks[i] = m_callbacks[m_numCallbacks];
            m_callbacks[m_numCallbacks] = nullptr;
            break;
        }
    }
    return i;
}

void GUIComm::AddLinkHook(LinkHook* table, LinkHook hook)
{
    if (!hook)
        return;
    LinkHook* freeSlot = nullptr;
    for (int i = 0; i < kMaxLinkHooks; ++i)
    {
        if (table[i] == hook)
            return;
        if (!table[i] && !freeSlot)
            freeSlot = &table[i];
    }
    KIV_ASSERT_MSG(freeSlot != nullptr, "tool-link hook table full");
    if (freeSlot)
        *freeSlot = hook;
}

void GUIComm::RemoveLinkHook(LinkHook* table, LinkHook hook)
{
    for (int i = 0; i < kMaxLinkHooks; ++i)
    {
        if (table[i] == hook)
            table[i] = nullptr;
    }
}

void GUIComm::RunLinkHooks(const LinkHook* table)
{
    // A copy: a hook may remove itself (or another) while the table is walked.
    LinkHook hooks[kMaxLinkHooks];
    std::memcpy(hooks, table, sizeof(hooks));
    for (LinkHook hook : hooks)
    {
        if (hook)
            hook();
    }
}

void GUIComm::AddConnectHook(LinkHook hook)
{
    AddLinkHook(m_connectHooks, hook);
}

void GUIComm::RemoveConnectHook(LinkHook hook)
{
    RemoveLinkHook(m_connectHooks, hook);
}

void GUIComm::AddFrameSender(LinkHook hook)
{
    AddLinkHook(m_frameSenders, hook);
}

void GUIComm::RemoveFrameSender(LinkHook hook)
{
    RemoveLinkHook(m_frameSenders, hook);
}

void GUIComm::RunConnectHooks()
{
    RunLinkHooks(m_connectHooks);
}

void GUIComm::RunFrameSenders()
{
    RunLinkHooks(m_frameSenders);
}

const SkarnGuiMsg* GUIComm::GetFirstDeferredMessage(const void*& payload) const
{
    payload = nullptr;
    if (m_deferredEnd == 0)
        return nullptr;
    const SkarnGuiMsg* msg = reinterpret_cast<const SkarnGuiMsg*>(m_deferred);
    if (msg->length)
        payload = m_deferred + sizeof(SkarnGuiMsg);
    return msg;
}

const SkarnGuiMsg* GUIComm::GetNextDeferredMessage(const SkarnGuiMsg* msg, const void*& payload) const
{
    payload = nullptr;
    if (!msg)
        return nullptr;
    const uint32 at = uint32(reinterpret_cast<const uint8*>(msg) - m_deferred) + GUICommDeferredEntrySize(msg->length);
    if (at >= m_deferredEnd)
        return nullptr;
    const SkarnGuiMsg* next = reinterpret_cast<const SkarnGuiMsg*>(m_deferred + at);
    if (next->length)
        payload = m_deferred + at + sizeof(SkarnGuiMsg);
    return next;
}

void GUIComm::KeepMessage(const SkarnGuiMsg* msg, const void* payload)
{
    const uint32 length = payload ? msg->length : 0;
    const uint32 size = GUICommDeferredEntrySize(length);
    if (m_deferredEnd + size > kDeferredBytes)
    {
        // Nothing bounds what callbacks keep in one update; past the area's end
        // the message is simply not kept (the callbacks still saw it).
        TraceLogPrintf(uint32(g_defaultLog.GetIndex()), "SKARNGUI: deferred area full; message %u not kept\n",
                       unsigned(msg->id));
        return;
    }
    SkarnGuiMsg stored = *msg;
    stored.length = uint16(length);
    std::memcpy(m_deferred + m_deferredEnd, &stored, sizeof(stored));
    if (length)
        std::memcpy(m_deferred + m_deferredEnd + sizeof(stored), payload, length);
    m_deferredEnd += size;
}

void GUIComm::Dispatch(const SkarnGuiMsg* msg, const void* payload)
{
    if (msg->id == 4)
    {
        SendMessage(4, 0);
        return;
    }
    for (int i = 0; i < m_numCallbacks; ++i)
    {
        const int result = m_callbacks[i](msg, msg->length ? payload : nullptr);
        if (result == kGUICallbackHandled)
            return;
        if (result == kGUICallbackKeep)
            KeepMessage(msg, payload);
    }
}
} // namespace kiv
