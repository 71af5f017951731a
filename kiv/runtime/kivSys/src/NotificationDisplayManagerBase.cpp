#include "kivSys/NotificationDisplayManagerBase.h"

#include "kivSys/Alloc.h"
#include "kivSys/GameFrame.h"
#include "kivSys/InputSections.h"

#include <cstring>

namespace kiv
{
namespace
{
NotificationDisplayManagerBase* s_notificationDisplay = nullptr;
} // namespace

NotificationDisplayManagerBase* NotificationDisplayManagerBase::Get()
{
    KIV_ASSERT_MSG(s_notificationDisplay != 0, "NotificationDisplayManagerBase has not been created yet");
    return s_notificationDisplay;
}

bool NotificationDisplayManagerBase::Exists()
{
    return s_notificationDisplay != nullptr;
}

NotificationDisplayManagerBase::NotificationDisplayManagerBase()
    : m_resultCallback(), m_messages(), m_pCurrent(nullptr), m_delay(0.0f), m_displayBytes{255, 255},
      m_enabled(true), m_nextId(0)
{
    KIV_ASSERT_MSG(s_notificationDisplay == 0, "NotificationDisplayManagerBase already exists");
    if (!s_notificationDisplay)
        s_notificationDisplay = this;
}

NotificationDisplayManagerBase::~NotificationDisplayManagerBase()
{
    NotificationDisplayManagerBase::ClearMessages(true);
    if (s_notificationDisplay == this)
        s_notificationDisplay = nullptr;
}

void NotificationDisplayManagerBase::Update()
{
    if (!m_enabled)
        return;
    m_delay -= float(g_gameLastFrameTime) * 0.001f;
    if (m_delay < 0.0f)
        m_delay = 0.0f;
    if (m_pCurrent && m_pCurrent->m_shown && m_delay <= 0.0f)
    {
        OnMessageDone();
        NotifyResult();
        ClearMessages(false);
    }
}

bool NotificationDisplayManagerBase::ActivateCurrentMessage()
{
    if (!m_pCurrent || m_pCurrent->m_shown)
        return false;
    // While the message was queued other code may have switched the section;
    // showing it puts back what the section was when the message arrived.
    InputEnableSection(kInputSectionNotification, m_pCurrent->m_savedInputState);
    m_pCurrent->m_shown = true;
    m_delay = kAnswerDelay;
    return true;
}

bool NotificationDisplayManagerBase::ClearMessages(bool all)
{
    bool hadCurrent = m_pCurrent != nullptr;
    if (m_pCurrent)
    {
        DeleteMessage(m_pCurrent);
        m_pCurrent = nullptr;
    }
    if (all)
    {
        for (Message* message : m_messages)
            DeleteMessage(message);
        m_messages.clear();
    }
    return hadCurrent;
}

bool NotificationDisplayManagerBase::RemoveMessages(int id, int owner)
{
    bool removedCurrent = false;
    if (m_pCurrent && Matches(m_pCurrent, id, owner))
    {
        DeleteMessage(m_pCurrent);
        m_pCurrent = nullptr;
        removedCurrent = true;
    }
    for (List<Message*>::iterator it = m_messages.begin(); it != m_messages.end();)
    {
        if (Matches(*it, id, owner))
        {
            DeleteMessage(*it);
            it = m_messages.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return removedCurrent;
}

void NotificationDisplayManagerBase::BindResultCallback()
{
    m_resultCallback.Bind(this, &NotificationDisplayManagerBase::OnResult);
}

void NotificationDisplayManagerBase::OnResult(int result, int value)
{
    if (m_delay > 0.0f)
        return;
    if (m_pCurrent)
    {
        m_pCurrent->m_result = result;
        m_pCurrent->m_owner = value;
    }
    ActivateCurrentMessage();
}

void NotificationDisplayManagerBase::NotifyResult()
{
    if (m_delay > 0.0f || !m_pCurrent || !m_pCurrent->m_pCallback)
        return;
    m_pCurrent->m_pCallback->Call(m_pCurrent->m_result, m_pCurrent->m_owner);
}

void NotificationDisplayManagerBase::OnMessageDone()
{
}

int NotificationDisplayManagerBase::AddMessage(int owner, int kind, ResultCallback* callback, int messageFlag,
                                               const char* text, int p1, int p2, int p3, int inputSection)
{
    KIV_ASSERT_MSG(messageFlag != 0, "Flag should be set with one of the enum value of "
                                     "NotificationDisplayManagerBase::MessageFlag");
    if (messageFlag == 0)
        messageFlag = kMessageFlagDefault;

    ++m_nextId;
    Message* pMessage = KIV_NEW(Message, kMemTagMisc);
    KIV_ASSERT(pMessage);
    if (!pMessage)
        return 0;
    const char* pMsg = text ? text : "";
    KIV_ASSERT_MSG(std::strlen(pMsg) < kMAX_LENGTH_MSG, "strlen( pMsg ) < kMAX_LENGTH_MSG");
    pMessage->m_owner = owner;
    pMessage->m_kind = kind;
    pMessage->m_id = m_nextId;
    pMessage->m_messageFlag = messageFlag;
    pMessage->m_result = -1;
    pMessage->m_pCallback = callback;
    pMessage->m_shown = false;
    std::strncpy(pMessage->m_text, pMsg, kMAX_LENGTH_MSG - 1);
    pMessage->m_text[kMAX_LENGTH_MSG - 1] = 0;
    pMessage->m_params[0] = p1;
    pMessage->m_params[1] = p2;
    pMessage->m_params[2] = p3;
    pMessage->m_inputSection = inputSection;
    pMessage->m_savedInputState = 0;
    pMessage->m_stateValue = 0;
    return Enqueue(pMessage) ? pMessage->m_id : 0;
}

int NotificationDisplayManagerBase::AddInfoMessage(int owner, ResultCallback* callback, int messageFlag,
                                                   const char* text)
{
    return AddMessage(owner, kKindInformation, callback, messageFlag, text, -1, -1, -1, kInputSectionNotification);
}

int NotificationDisplayManagerBase::AddStateMessage(int owner, ResultCallback* callback, int messageFlag,
                                                    const char* text, int value)
{
    int id = AddMessage(owner, value == 0 ? kKindState : kKindStateWithValue, callback, messageFlag, text, -1, -1, -1,
                        kInputSectionNotification);
    if (id == 0)
        return 0;
    for (Message* message : m_messages)
    {
        if (message->m_id == id)
        {
            message->m_stateValue = value;
            break;
        }
    }
    return id;
}

int NotificationDisplayManagerBase::AddMessageCopy(const Message* message)
{
    if (!message)
        return 0;
    ++m_nextId;
    Message* pMessage = KIV_NEW(Message, kMemTagMisc, *message);
    KIV_ASSERT(pMessage);
    if (!pMessage)
        return 0;
    return Enqueue(pMessage) ? pMessage->m_id : 0;
}

bool NotificationDisplayManagerBase::Enqueue(Message* message)
{
    if (!m_messages.push_back(message))
    {
        KIV_DELETE(message);
        return false;
    }
    message->m_savedInputState = InputGetSectionState(kInputSectionNotification);
    InputEnableSection(kInputSectionNotification, -1);
    return true;
}

const NotificationDisplayManagerBase::Message* NotificationDisplayManagerBase::FindMessage(int id) const
{
    for (const Message* message : m_messages)
    {
        if (message->m_id == id)
            return message;
    }
    return nullptr;
}

bool NotificationDisplayManagerBase::Matches(const Message* message, int id, int owner)
{
    return message->m_id == id && (owner < 0 || message->m_owner == owner);
}

void NotificationDisplayManagerBase::DeleteMessage(Message* message)
{
    KIV_DELETE(message);
}
} // namespace kiv
