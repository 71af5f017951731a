#include "kivSys/ErrorManager.h"

#include "kivSys/Alloc.h"
#include "kivSys/DebugFont.h"
#include "kivSys/NotificationDisplayManagerBase.h"

#include <cstring>

namespace kiv
{
namespace
{
ErrorManager* s_errorManager = nullptr;

// The debug font state the error line changes, restored afterwards so the
// line leaves no trace on other debug text.
struct SavedFontState
{
    float m_originX, m_originY, m_scaleX, m_scaleY, m_cursorX, m_cursorY;
    uint32 m_color;
    float m_textDepth;

    SavedFontState()
    {
        Font::GetOrigin(m_originX, m_originY);
        Font::GetScale(m_scaleX, m_scaleY);
        Font::GetCursor(m_cursorX, m_cursorY);
        m_color = Font::GetColor();
        m_textDepth = Font::GetTextDepth();
    }
    ~SavedFontState()
    {
        Font::SetOrigin(m_originX, m_originY);
        Font::SetScale(m_scaleX, m_scaleY);
        Font::SetCursor(m_cursorX, m_cursorY);
        Font::SetColor(m_color);
        Font::SetTextDepth(m_textDepth);
    }
};
} // namespace

void ErrorManager::Create()
{
    if (s_errorManager)
        return;
    s_errorManager = KIV_NEW(ErrorManager, kMemTagMisc);
    KIV_ASSERT_MSG(s_errorManager != 0, "Unable to create ErrorManager");
}

ErrorManager* ErrorManager::Get()
{
    KIV_ASSERT_MSG(s_errorManager != 0, "ErrorManager has not been created yet");
    return s_errorManager;
}

void ErrorManager::Destroy()
{
    ErrorManager* instance = s_errorManager;
    s_errorManager = nullptr;
    KIV_DELETE(instance);
}

ErrorManager::ErrorManager() : m_errors(), m_nextId(0), m_pCurrentError(nullptr), m_resultCallback()
{
    m_resultCallback.Bind(this, &ErrorManager::OnMessageResult);
}

ErrorManager::~ErrorManager()
{
    for (ErrorRecord* record : m_errors)
        KIV_DELETE(record);
    m_errors.clear();
    m_pCurrentError = nullptr;
}

int ErrorManager::PostError(int8 priority, TypeCallback* typeCallback, ResultCallback* resultCallback,
                            const char* text)
{
    ErrorRecord* pNewError = KIV_NEW(ErrorRecord, kMemTagMisc);
    KIV_ASSERT(pNewError);
    if (!pNewError)
        return -1;
    pNewError->m_id = m_nextId++;
    pNewError->m_messageHandle = 0;
    pNewError->m_priority = priority;
    pNewError->m_type = kErrorIdle;
    std::strncpy(pNewError->m_text, text ? text : "", ErrorRecord::kMaxText - 1);
    pNewError->m_text[ErrorRecord::kMaxText - 1] = 0;
    pNewError->m_messageFlag = 1;
    pNewError->m_pTypeCallback = typeCallback;
    pNewError->m_pResultCallback = resultCallback;

    List<ErrorRecord*>::iterator it = m_errors.begin();
    while (it != m_errors.end() && (*it)->m_priority >= priority)
        ++it;
    List<ErrorRecord*>::iterator inserted = m_errors.insert(it, pNewError);
    if (inserted == m_errors.end())
    {
        KIV_DELETE(pNewError);
        return -1;
    }
    return pNewError->m_id;
}

ErrorRecord* ErrorManager::Find(int id) const
{
    for (ErrorRecord* record : m_errors)
    {
        if (record->m_id == id)
            return record;
    }
    return nullptr;
}

const ErrorRecord* ErrorManager::FindError(int id) const
{
    return Find(id);
}

void ErrorManager::ResetRecord(ErrorRecord* record)
{
    record->m_type = kErrorIdle;
    record->m_messageFlag = 1;
}

void ErrorManager::RemoveError(int id)
{
    for (List<ErrorRecord*>::iterator it = m_errors.begin(); it != m_errors.end(); ++it)
    {
        ErrorRecord* record = *it;
        if (record->m_id != id)
            continue;
        if (record == m_pCurrentError)
            m_pCurrentError = nullptr;
        KIV_DELETE(record);
        m_errors.erase(it);
        return;
    }
}

void ErrorManager::SetErrorState(int id, ErrorType type, int messageFlag)
{
    ErrorRecord* record = Find(id);
    if (!record)
        return;
    record->m_type = type;
    record->m_messageFlag = messageFlag;
}

void ErrorManager::ClearError(int id)
{
    ErrorRecord* record = Find(id);
    if (!record)
        return;
    // A record never shown has handle 0, which names no notification.
    if (record->m_messageHandle != 0)
    {
        NotificationDisplayManagerBase* notifications = NotificationDisplayManagerBase::Get();
        if (notifications)
            notifications->RemoveMessages(record->m_messageHandle, -1);
    }
    if (m_pCurrentError && m_pCurrentError->m_id == id)
    {
        ResetRecord(m_pCurrentError);
        m_pCurrentError = nullptr;
    }
    ResetRecord(record);
}

void ErrorManager::Update()
{
    ErrorRecord* currentOnEntry = m_pCurrentError;

    for (ErrorRecord* record : m_errors)
    {
        if (record->m_pTypeCallback)
            record->m_type = record->m_pTypeCallback->Call(record->m_type);
        // The current error stays until it is answered or cleared.
        if (!m_pCurrentError && record->m_type > kErrorIdle)
            m_pCurrentError = record;
    }
    if (!m_pCurrentError)
        return;

    SavedFontState savedFont;
    Font::SetScale(0.75f, 0.75f);
    Font::SetCursor(50.0f, 200.0f);
    Font::SetColorRGB(255, 0, 0);
    FONT_Print("An error occurred id(%d) errorType(%d)!\n", m_pCurrentError->m_id, int(m_pCurrentError->m_type));

    ErrorRecord* current = m_pCurrentError;
    if (current->m_type == kErrorAnswered)
    {
        ResetRecord(current);
        m_pCurrentError = nullptr;
        return;
    }
    if (current == currentOnEntry || current->m_type == kErrorDebugLine)
        return; // shown once, in the frame it became current
    if (current->m_type != kErrorInformation && current->m_type != kErrorState)
        return;

    NotificationDisplayManagerBase* notifications = NotificationDisplayManagerBase::Get();
    if (!notifications)
        return;
    if (current->m_type == kErrorInformation)
        current->m_messageHandle =
            notifications->AddInfoMessage(0, &m_resultCallback, current->m_messageFlag, current->m_text);
    else
        current->m_messageHandle =
            notifications->AddStateMessage(0, &m_resultCallback, current->m_messageFlag, current->m_text, 0);
}

void ErrorManager::OnMessageResult(int answer, int value)
{
    KIV_UNUSED(answer); // only that the player answered matters to the owner
    if (!m_pCurrentError)
        return;
    m_pCurrentError->m_type = kErrorAnswered;
    if (m_pCurrentError->m_pResultCallback)
        m_pCurrentError->m_pResultCallback->Call(kErrorResultAnswered, value);
}
} // namespace kiv
