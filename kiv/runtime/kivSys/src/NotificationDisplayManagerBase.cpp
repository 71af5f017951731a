#include "kivSys/NotificationDisplayManagerBase.h"

#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace
{
NotificationDisplayManagerBase* s_instance = nullptr;
} // namespace

NotificationDisplayManagerBase* NotificationDisplayManagerBase::Get()
{
    KIV_ASSERT_MSG(s_instance != 0, "NotificationDisplayManagerBase has not been created yet");
    return s_instance;
}

bool NotificationDisplayManagerBase::Exists()
{
    return s_instance != nullptr;
}

NotificationDisplayManagerBase::NotificationDisplayManagerBase() : m_messages(), m_pCurrent(nullptr), m_nextId(0)
{
    KIV_ASSERT_MSG(s_instance == 0, "NotificationDisplayManagerBase already exists");
    if (!s_instance)
        s_instance = this;
}

NotificationDisplayManagerBase::~NotificationDisplayManagerBase()
{
    ClearMessages(true);
    if (s_instance == this)
        s_instance = nullptr;
}

int NotificationDisplayManagerBase::AddMessage(int owner, int kind, CallbackBase2P<void, int, int>* callback,
                                               int messageFlag, const char* text, int p1, int p2, int p3,
                                               int inputSection)
{
    KIV_ASSERT_MSG(messageFlag != 0, "Flag should be set with one of the enum value of "
                                     "NotificationDisplayManagerBase::MessageFlag");
    if (messageFlag == 0)
        messageFlag = kMessageFlagDefault;

    ++m_nextId;
    Message* message = KIV_NEW(Message, kMemTagMisc);
    KIV_ASSERT(message);
    if (!message)
        return 0;
    const char* pMsg = text ? text : "";
    KIV_ASSERT_MSG(std::strlen(pMsg) < kMAX_LENGTH_MSG, "strlen( pMsg ) < kMAX_LENGTH_MSG");
    message->m_owner = owner;
    message->m_kind = kind;
    message->m_id = m_nextId;
    message->m_messageFlag = messageFlag;
    message->m_result = -1;
    message->m_pCallback = callback;
    message->m_shown = false;
    std::strncpy(message->m_text, pMsg, kMAX_LENGTH_MSG - 1);
    message->m_text[kMAX_LENGTH_MSG - 1] = 0;
    message->m_params[0] = p1;
    message->m_params[1] = p2;
    message->m_params[2] = p3;
    message->m_inputSection = inputSection;
    message->m_savedInputState = 0; // the input mapper's state, once input exists
    message->m_stateValue = 0;
    if (!m_messages.push_back(message))
    {
        KIV_DELETE(message);
        return 0;
    }
    return message->m_id;
}

int NotificationDisplayManagerBase::AddInfoMessage(int owner, CallbackBase2P<void, int, int>* callback,
                                                   int messageFlag, const char* text)
{
    return AddMessage(owner, kKindInformation, callback, messageFlag, text, -1, -1, -1, kInputSectionNotification);
}

int NotificationDisplayManagerBase::AddStateMessage(int owner, CallbackBase2P<void, int, int>* callback,
                                                    int messageFlag, const char* text, int value)
{
    int id = AddMessage(owner, value == 0 ? kKindState : kKindStateWithValue, callback, messageFlag, text, -1, -1, -1,
                        kInputSectionNotification);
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

bool NotificationDisplayManagerBase::Matches(const Message* message, int id, int owner)
{
    return message->m_id == id && (owner < 0 || message->m_owner == owner);
}

void NotificationDisplayManagerBase::DeleteMessage(Message* message)
{
    KIV_DELETE(message);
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

const NotificationDisplayManagerBase::Message* NotificationDisplayManagerBase::FindMessage(int id) const
{
    for (const Message* message : m_messages)
    {
        if (message->m_id == id)
            return message;
    }
    return nullptr;
}
} // namespace kiv
