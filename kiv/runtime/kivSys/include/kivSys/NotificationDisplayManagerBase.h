#pragma once
// kiv::NotificationDisplayManagerBase: the queue of on-screen notifications
// (messages the player has to see and possibly answer). Engine and game code
// queue messages with a text, a message flag and a callback and keep the
// returned id to remove them again. The game derives the class that shows the
// messages; the instance is the singleton made by that derived class.
//
// This base keeps the queue only: which message becomes current, showing it and
// handing the answer back are the derived class's work.
//
// Main thread only.

#include "kivSys/Callback.h"
#include "kivSys/List.h"

namespace kiv
{
class NotificationDisplayManagerBase
{
public:
    enum
    {
        kMAX_LENGTH_MSG = 512, // text bytes of a message, terminator included
        kInputSectionNotification = 17,
    };
    // What a message is for; callers use 1..3.
    enum MessageFlag
    {
        kMessageFlagDefault = 1,
        kMessageFlag2 = 2,
        kMessageFlag3 = 3,
    };
    enum MessageKind
    {
        kKindInformation = 1,
        kKindState = 2,
        kKindStateWithValue = 3,
    };

    // One queued message, owned by the manager.
    struct Message
    {
        int32 m_owner;       // callers pass 0; the answer's value replaces it
        int32 m_kind;        // MessageKind
        int32 m_id;          // the handle callers keep
        int32 m_messageFlag; // never 0
        int32 m_result;      // -1 until answered
        CallbackBase2P<void, int, int>* m_pCallback; // not owned; may be null
        bool m_shown;
        char m_text[kMAX_LENGTH_MSG];
        int32 m_params[3];   // display parameters, -1 unless given
        int32 m_inputSection;
        int32 m_savedInputState;
        int32 m_stateValue;  // of a kind-3 message
    };

    // The instance; asserts "NotificationDisplayManagerBase has not been created
    // yet" and returns null when there is none.
    static NotificationDisplayManagerBase* Get();
    static bool Exists();

    // Becomes the instance (a second one is refused with an assertion and is not
    // registered).
    NotificationDisplayManagerBase();
    // Deletes every message; stops being the instance.
    virtual ~NotificationDisplayManagerBase();
    NotificationDisplayManagerBase(const NotificationDisplayManagerBase&) = delete;
    NotificationDisplayManagerBase& operator=(const NotificationDisplayManagerBase&) = delete;

    // Queues a message and returns its id (ids count up from 1). A zero
    // `messageFlag` is asserted and taken as 1; a text of 512 characters or more
    // is asserted and cut to 511; a null text is empty. Returns 0 when the
    // message could not be allocated (asserted).
    int AddMessage(int owner, int kind, CallbackBase2P<void, int, int>* callback, int messageFlag, const char* text,
                   int p1, int p2, int p3, int inputSection);
    // An information message (kind 1).
    int AddInfoMessage(int owner, CallbackBase2P<void, int, int>* callback, int messageFlag, const char* text);
    // A state message: kind 2 when `value` is 0, else kind 3 carrying `value`.
    int AddStateMessage(int owner, CallbackBase2P<void, int, int>* callback, int messageFlag, const char* text,
                        int value);

    // Deletes the current message and every queued one whose id is `id` and
    // whose owner is `owner` (any owner when `owner` is negative). Returns
    // whether the current message was removed.
    virtual bool RemoveMessages(int id, int owner);
    // Deletes the current message; with `all` every queued one too. Returns
    // whether there was a current message.
    virtual bool ClearMessages(bool all);

    // The queued message with `id`, or null.
    const Message* FindMessage(int id) const;
    uint32 GetNumMessages() const { return m_messages.size(); }
    const Message* GetCurrent() const { return m_pCurrent; }

protected:
    static bool Matches(const Message* message, int id, int owner);
    void DeleteMessage(Message* message);

    List<Message*> m_messages;
    Message* m_pCurrent;
    int32 m_nextId;
};
} // namespace kiv
