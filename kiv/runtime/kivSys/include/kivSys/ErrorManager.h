#pragma once
// kiv::ErrorManager: the queue of user-facing error conditions (network and
// sign-in errors) raised by game systems. An owner posts an error once (idle),
// raises it when the condition occurs, and is told when the player has answered
// it. Each frame the manager picks the first raised error in priority order,
// prints a red debug line about it, shows it once as an on-screen notification
// and, once answered, returns it to idle.
//
// Singleton, main thread only: Create at the game's initialisation, Update once
// per frame, Destroy at shut-down.

#include "kivSys/Callback.h"
#include "kivSys/List.h"

namespace kiv
{
class Allocator;

enum ErrorType
{
    kErrorAnswered = -1,  // the player answered the notification
    kErrorIdle = 0,
    kErrorDebugLine = 1,  // raised; shown only as the debug line
    kErrorInformation = 2, // raised; shown as an information notification
    kErrorState = 3,      // raised; shown as a state notification
};

enum ErrorResult
{
    kErrorResultNone = 0,
    kErrorResultAnswered = 1, // what the owner is told when the player answered
};

// One posted error, owned by the manager.
struct ErrorRecord
{
    enum
    {
        kMaxText = 512, // terminator included
    };

    int32 m_id;
    int32 m_messageHandle; // of the notification shown for it, 0 when none
    int8 m_priority;       // higher first
    ErrorType m_type;
    char m_text[kMaxText];
    int32 m_messageFlag;   // handed to the notification (1 at creation)
    // Asked every frame for the new type given the current one; not owned.
    CallbackBase1P<ErrorType, ErrorType>* m_pTypeCallback;
    // Told the result when the player answers; not owned.
    CallbackBase2P<void, ErrorResult, int>* m_pResultCallback;
};

class ErrorManager
{
public:
    typedef CallbackBase1P<ErrorType, ErrorType> TypeCallback;
    typedef CallbackBase2P<void, ErrorResult, int> ResultCallback;

    // Makes the instance when there is none (asserts "Unable to create
    // ErrorManager" when it cannot be allocated).
    static void Create();
    // The instance; asserts "ErrorManager has not been created yet" and returns
    // null when there is none.
    static ErrorManager* Get();
    // Deletes every record and the instance.
    static void Destroy();

    // Adds an idle error and returns its id (ids count up from 0). It goes
    // before the first error of lower priority (after those of equal priority).
    // `text` is copied (at most 511 characters; null is empty). Either callback
    // may be null. Returns -1 when the record cannot be allocated (asserted).
    int PostError(int8 priority, TypeCallback* typeCallback, ResultCallback* resultCallback, const char* text);
    // Deletes the error `id`; unknown ids do nothing.
    void RemoveError(int id);
    // Raises (or lowers) the error `id`: its type and the message flag its
    // notification will carry. Unknown ids do nothing.
    void SetErrorState(int id, ErrorType type, int messageFlag);
    // Takes down the error's notification and returns the error to idle
    // (type 0, message flag 1); it stops being the current error.
    void ClearError(int id);
    // Once per frame; see ErrorManager.cpp.
    void Update();
    // Target of the notification's answer: the current error becomes answered
    // and its owner is told kErrorResultAnswered with `value`.
    void OnMessageResult(int answer, int value);

    const ErrorRecord* GetCurrentError() const { return m_pCurrentError; }
    // The record with `id`, or null.
    const ErrorRecord* FindError(int id) const;
    const List<ErrorRecord*>& GetErrors() const { return m_errors; }

private:
    ErrorManager();
    ~ErrorManager();
    ErrorRecord* Find(int id) const;
    static void ResetRecord(ErrorRecord* record);

    List<ErrorRecord*> m_errors;
    int32 m_nextId;
    ErrorRecord* m_pCurrentError;
    Callback2P<ErrorManager, void, int, int> m_resultCallback;

    // Made and deleted only through Create and Destroy (tracked allocation).
    template <class U, class... Args>
    friend U* NewObject(Allocator*, uint32, Args&&...);
    template <class U>
    friend void DeleteObject(Allocator*, U*);
};
} // namespace kiv
