// The development build's tool link of the force feedback: previews sent by
// the tool (message 26), stop requests (28, 29 gracefully), and the started
// (27) and stopped (28) notices sent to it.
#include "PadShockInternal.h"

#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"

#include <cstring>

namespace kiv
{
namespace
{
#if KIV_DEVELOPMENT
int PadShockToolCallback(const SkarnGuiMsg* msg, const void* payload)
{
    return msg && PADSHOCK_HandleToolMessage(msg->id, msg->length, payload) ? kGUICallbackHandled
                                                                            : kGUICallbackNotMine;
}
#endif

// The effect name carried by a stop request, when it is terminated in the payload.
const char* PadShockNameOf(uint16 length, const void* payload)
{
    if (!payload || length == 0)
        return nullptr;
    const char* text = static_cast<const char*>(payload);
    return std::memchr(text, 0, length) ? text : nullptr;
}
} // namespace

void PadShockInstallToolHandler(bool install)
{
#if KIV_DEVELOPMENT
    PadShockState& s = PadShockGlobals();
    GUIComm* link = g_guiComm;
    if (install && link && !s.toolHandlerInstalled)
    {
        link->AddCallback(&PadShockToolCallback);
        // The tool hears of every running effect when it connects and again
        // in every update of the link.
        link->AddConnectHook(&PADSHOCK_AnnounceActive);
        link->AddFrameSender(&PADSHOCK_AnnounceActive);
        s.toolHandlerInstalled = true;
    }
    else if (!install && s.toolHandlerInstalled)
    {
        if (link)
        {
            link->RemoveCallback(&PadShockToolCallback);
            link->RemoveConnectHook(&PADSHOCK_AnnounceActive);
            link->RemoveFrameSender(&PADSHOCK_AnnounceActive);
        }
        s.toolHandlerInstalled = false;
    }
#else
    (void)install;
#endif
}

void PadShockSendToTool(uint16 messageId, const char* effectName)
{
#if KIV_DEVELOPMENT
    GUIComm* link = GUIComm::GetConnected();
    if (!link || !effectName)
        return;
    const size_t length = std::strlen(effectName) + 1;
    KIV_ASSERT_MSG(length > 1, "msg.length > 1");
    link->SendMessage(messageId, 0, uint16(length), effectName);
#else
    (void)messageId;
    (void)effectName;
#endif
}

void PADSHOCK_AnnounceActive()
{
    for (const PadShockInstance& inst : PadShockGlobals().instances)
    {
        if (inst.active && inst.record)
            PadShockSendToTool(kPadShockMsgStarted, PadShockEffect{inst.record}.GetName());
    }
}

bool PADSHOCK_HandleToolMessage(uint16 messageId, uint16 length, const void* payload)
{
    PadShockState& s = PadShockGlobals();
    switch (messageId)
    {
    case kPadShockMsgPreview:
    {
        KIV_ASSERT_MSG(length < kPadShockPreviewBytes, "1024 > msg->length");
        if (length >= kPadShockPreviewBytes || !payload)
            return true;
        PADSHOCK_Stop(s.previewHandle, false);
        s.previewHandle = 0;
        std::memset(s.preview, 0, sizeof(s.preview));
        std::memcpy(s.preview, payload, length);
        if (length < 4 || std::memcmp(s.preview, "PHI!", 4) != 0)
            return true;
        const char* why = "";
        if (!PadShockValidateRecord(s.preview, length, &why))
        {
            KIV_ASSERTF(false, "padshock preview refused: %s", why);
            return true;
        }
        s.previewHandle = PadShockStart(s.preview, nullptr);
        PADSHOCK_Resume(s.previewHandle);
        return true;
    }
    case kPadShockMsgStopped:
    case kPadShockMsgStopGraceful:
        if (const char* name = PadShockNameOf(length, payload))
            PADSHOCK_Stop(PADSHOCK_FindByName(name), messageId == kPadShockMsgStopGraceful);
        return true;
    default:
        return false;
    }
}
} // namespace kiv
