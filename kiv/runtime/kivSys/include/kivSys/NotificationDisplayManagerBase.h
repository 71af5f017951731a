#pragma once
// kiv::NotificationDisplayManagerBase: the queue of on-screen notifications
// (messages the player has to see and possibly answer: sign-in changes, network
// errors, save warnings). Engine and game code queue messages with a text, a
// message flag and a callback and keep the returned id to remove them again.
//
// One message at a time is current. Its life: queued -> current (the derived
// class picks it from the queue, unlinks it and stores it in m_pCurrent) ->
// shown (ActivateCurrentMessage; answers are ignored for kAnswerDelay seconds)
// -> answered (OnResult) -> its callback told (NotifyResult) -> deleted. The
// current message is never also in the queue.
//
// The game derives the class that shows the messages as dialogs and overrides
// every virtual operation except BindResultCallback and OnResult; the base
// alone keeps the queue and the default handling. The instance is a singleton:
// constructing the object (normally as the derived class) registers it.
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
        kInputSectionNotification = 17, // the input section every message enables
    };
    // What a message is for; callers use 1..3 (the derived class gives them a look).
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

    // Seconds after activation during which answers and result notifications
    // are ignored, so that the button press that raised a dialog cannot answer it.
    static constexpr float kAnswerDelay = 0.25f;

    typedef CallbackBase2P<void, int, int> ResultCallback;

    // One queued message, owned by the manager.
    struct Message
    {
        int32 m_owner;       // callers pass 0; the answer's value replaces it
        int32 m_kind;        // MessageKind
        int32 m_id;          // the handle callers keep
        int32 m_messageFlag; // never 0
        int32 m_result;      // -1 until answered
        ResultCallback* m_pCallback; // not owned; may be null
        bool m_shown;
        char m_text[kMAX_LENGTH_MSG];
        int32 m_params[3];   // display parameters, -1 unless given
        int32 m_inputSection;
        int32 m_savedInputState; // section word of the input mapper when queued
        int32 m_stateValue;  // of a kind-3 message
    };

    // The instance; asserts "NotificationDisplayManagerBase has not been created
    // yet" and returns null when there is none.
    static NotificationDisplayManagerBase* Get();
    // Whether the instance exists, without asserting.
    static bool Exists();

    // Empty queue, no current message, no delay, enabled, ids from 1. Becomes
    // the instance (a second one is refused with an assertion and is not
    // registered).
    NotificationDisplayManagerBase();
    // Deletes every message; stops being the instance.
    virtual ~NotificationDisplayManagerBase();
    NotificationDisplayManagerBase(const NotificationDisplayManagerBase&) = delete;
    NotificationDisplayManagerBase& operator=(const NotificationDisplayManagerBase&) = delete;

    // Per frame: while enabled, counts the answer delay down by the last game
    // frame's time; once a shown current message's delay is over, calls
    // OnMessageDone, NotifyResult and ClearMessages(false).
    virtual void Update();
    // Shows the current message when it is not shown yet: restores the input
    // section word saved with it, marks it shown and starts the answer delay.
    // True only then.
    virtual bool ActivateCurrentMessage();
    // Deletes the current message; with `all` every queued one too. Returns
    // whether there was a current message.
    virtual bool ClearMessages(bool all);
    // Deletes the current message and every queued one whose id is `id` and
    // whose owner is `owner` (any owner when `owner` is negative). Returns
    // whether the current message was removed.
    virtual bool RemoveMessages(int id, int owner);
    // Binds GetResultCallback() to this object's OnResult, so that UI code can
    // hand the player's answer back through a plain callback.
    virtual void BindResultCallback();
    // The player's answer to the current message: ignored during the answer
    // delay; else stored in the current message (`value` as its owner value),
    // then ActivateCurrentMessage.
    virtual void OnResult(int result, int value);
    // Once the delay is over, calls the current message's callback (if any) with
    // its result and owner value.
    virtual void NotifyResult();
    // Hook for the derived class when a shown message is done; nothing here.
    virtual void OnMessageDone();

    // Queues a message and returns its id (ids count up from 1). A zero
    // `messageFlag` is asserted and taken as 1; a text of 512 characters or more
    // is asserted and cut to 511; a null text is empty. Saves the word of input
    // section 17 with the message and enables that section. Returns 0 when the
    // message could not be allocated (asserted "pMessage").
    int AddMessage(int owner, int kind, ResultCallback* callback, int messageFlag, const char* text, int p1, int p2,
                   int p3, int inputSection);
    // An information message (kind 1), display parameters -1, input section 17.
    int AddInfoMessage(int owner, ResultCallback* callback, int messageFlag, const char* text);
    // A state message: kind 2 when `value` is 0, else kind 3 carrying `value`.
    int AddStateMessage(int owner, ResultCallback* callback, int messageFlag, const char* text, int value);
    // Queues a copy of `message` (which keeps the source's id; the id counter
    // still advances), saving the input word and enabling section 17 as
    // AddMessage does. Null gives 0; so does a failed allocation (asserted).
    int AddMessageCopy(const Message* message);

    // The queued message with `id`, or null (the current message is not queued).
    const Message* FindMessage(int id) const;
    uint32 GetNumMessages() const { return m_messages.size(); }
    const Message* GetCurrent() const { return m_pCurrent; }
    float GetDelay() const { return m_delay; }
    // The callback that BindResultCallback binds to OnResult.
    ResultCallback* GetResultCallback() { return &m_resultCallback; }

protected:
    static bool Matches(const Message* message, int id, int owner);
    // Links a new record into the queue, saving the input word and enabling
    // section 17. False (record deleted) when the queue cannot grow.
    bool Enqueue(Message* message);
    void DeleteMessage(Message* message);

    Callback2P<NotificationDisplayManagerBase, void, int, int> m_resultCallback;
    List<Message*> m_messages; // queued, in the order queued
    Message* m_pCurrent;
    float m_delay;             // seconds left of the answer delay
    uint8 m_displayBytes[2];   // 255 at creation, kept for the derived class
    bool m_enabled;            // Update does nothing while false
    int32 m_nextId;
};
} // namespace kiv
