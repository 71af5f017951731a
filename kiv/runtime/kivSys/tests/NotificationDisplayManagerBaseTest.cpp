#include "kivSys/NotificationDisplayManagerBase.h"

#include "kivSys/DebugFont.h"
#include "kivSys/ErrorManager.h"
#include "kivSys/GameFrame.h"
#include "kivSys/InputSections.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using kiv::NotificationDisplayManagerBase;
typedef NotificationDisplayManagerBase::Message Message;

TEST(NotificationDisplayManagerBaseTest, SingletonLivesWithTheObject)
{
    EXPECT_FALSE(NotificationDisplayManagerBase::Exists());
    {
        NotificationDisplayManagerBase manager;
        EXPECT_TRUE(NotificationDisplayManagerBase::Exists());
        EXPECT_EQ(&manager, NotificationDisplayManagerBase::Get());
    }
    EXPECT_FALSE(NotificationDisplayManagerBase::Exists());
#if KIV_DEVELOPMENT
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, NotificationDisplayManagerBase::Get());
    EXPECT_TRUE(asserts.Contains("NotificationDisplayManagerBase has not been created yet"));
#endif
}

TEST(NotificationDisplayManagerBaseTest, MessagesAreQueuedWithKindValueAndIds)
{
    NotificationDisplayManagerBase manager;
    int info = manager.AddInfoMessage(0, nullptr, 2, "info");
    int state = manager.AddStateMessage(0, nullptr, 1, "state", 0);
    int valued = manager.AddStateMessage(0, nullptr, 1, "valued", 9);
    EXPECT_EQ(1, info);
    EXPECT_EQ(2, state);
    EXPECT_EQ(3, valued);

    struct Case
    {
        int id;
        int kind;
        int flag;
        int value;
    } kCases[] = {
        {info, NotificationDisplayManagerBase::kKindInformation, 2, 0},
        {state, NotificationDisplayManagerBase::kKindState, 1, 0},
        {valued, NotificationDisplayManagerBase::kKindStateWithValue, 1, 9},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.id);
        const Message* m = manager.FindMessage(c.id);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(c.kind, m->m_kind);
        EXPECT_EQ(c.flag, m->m_messageFlag);
        EXPECT_EQ(c.value, m->m_stateValue);
        EXPECT_EQ(-1, m->m_result);
        EXPECT_EQ(17, m->m_inputSection);
    }
}

TEST(NotificationDisplayManagerBaseTest, RemoveMessagesMatchesIdAndOwner)
{
    NotificationDisplayManagerBase manager;
    int a = manager.AddInfoMessage(4, nullptr, 1, "a");
    int b = manager.AddInfoMessage(0, nullptr, 1, "b");
    EXPECT_FALSE(manager.RemoveMessages(99, -1));
    EXPECT_EQ(2u, manager.GetNumMessages());
    manager.RemoveMessages(a, 3); // wrong owner
    EXPECT_NE(nullptr, manager.FindMessage(a));
    manager.RemoveMessages(a, 4);
    EXPECT_EQ(nullptr, manager.FindMessage(a));
    manager.RemoveMessages(b, -1);
    EXPECT_EQ(0u, manager.GetNumMessages());
}

TEST(NotificationDisplayManagerBaseTest, BadFlagAndLongTextAreCorrected)
{
    NotificationDisplayManagerBase manager;
    kiv::test::ScopedAssertRecorder asserts;
    std::string text(700, 't');
    int id = manager.AddInfoMessage(0, nullptr, 0, text.c_str());
    const Message* m = manager.FindMessage(id);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(1, m->m_messageFlag);
    EXPECT_EQ(511u, strlen(m->m_text));
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
#endif
}

// Records the section switches and answers with its stored words.
class FakeInputSections : public kiv::IInputSections
{
public:
    FakeInputSections() { kiv::SetInputSections(this); }
    ~FakeInputSections() { kiv::SetInputSections(nullptr); }

    kiv::int32 EnableSection(kiv::int32 section, kiv::int32 state) override
    {
        m_calls.push_back(std::make_pair(int(section), int(state)));
        kiv::int32 previous = m_words[section];
        m_words[section] = state;
        return previous;
    }
    kiv::int32 GetSectionState(kiv::int32 section) const override { return m_words[section]; }

    kiv::int32 m_words[32] = {};
    std::vector<std::pair<int, int>> m_calls;
};

// Stands in for the game's manager: picks the oldest queued message as current
// and counts the done hook.
class TestManager : public NotificationDisplayManagerBase
{
public:
    bool MakeNextCurrent()
    {
        if (m_pCurrent || m_messages.empty())
            return false;
        m_pCurrent = m_messages.front();
        m_messages.pop_front();
        return true;
    }
    void OnMessageDone() override { ++m_doneCount; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    int m_doneCount = 0;
};

struct Answer
{
    void OnAnswer(int result, int value) { m_answers.push_back(std::make_pair(result, value)); }
    std::vector<std::pair<int, int>> m_answers;
    kiv::Callback2P<Answer, void, int, int> m_callback{this, &Answer::OnAnswer};
};

// Runs one game frame of `ms` milliseconds through the manager's Update.
void RunFrame(NotificationDisplayManagerBase& manager, kiv::uint32 ms)
{
    kiv::uint32 saved = g_gameLastFrameTime;
    g_gameLastFrameTime = ms;
    manager.Update();
    g_gameLastFrameTime = saved;
}

TEST(NotificationDisplayManagerBaseTest, QueuingSavesTheInputWordAndShowingRestoresIt)
{
    FakeInputSections input;
    input.m_words[17] = 0; // disabled when the message arrives
    TestManager manager;
    int id = manager.AddInfoMessage(0, nullptr, 1, "saved");
    EXPECT_EQ(0, manager.FindMessage(id)->m_savedInputState);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{17, -1}}), input.m_calls);

    input.m_words[17] = 5; // something else switched it meanwhile
    ASSERT_TRUE(manager.MakeNextCurrent());
    EXPECT_TRUE(manager.ActivateCurrentMessage());
    EXPECT_EQ(std::make_pair(17, 0), input.m_calls.back());
    EXPECT_TRUE(manager.GetCurrent()->m_shown);
    EXPECT_FLOAT_EQ(0.25f, manager.GetDelay());
    EXPECT_FALSE(manager.ActivateCurrentMessage()); // already shown
    EXPECT_EQ(2u, input.m_calls.size());
}

TEST(NotificationDisplayManagerBaseTest, ShownMessageIsNotifiedAndDeletedOnceTheDelayIsOver)
{
    TestManager manager;
    Answer answer;
    int id = manager.AddInfoMessage(3, &answer.m_callback, 1, "hello");
    int later = manager.AddInfoMessage(0, nullptr, 1, "later");
    ASSERT_TRUE(manager.MakeNextCurrent());
    EXPECT_EQ(id, manager.GetCurrent()->m_id);
    ASSERT_TRUE(manager.ActivateCurrentMessage());

    manager.OnResult(1, 77); // within the delay: ignored
    EXPECT_EQ(-1, manager.GetCurrent()->m_result);
    RunFrame(manager, 100);
    EXPECT_NEAR(0.15f, manager.GetDelay(), 1e-5f);
    EXPECT_TRUE(answer.m_answers.empty());

    RunFrame(manager, 1000); // the delay never goes below 0
    EXPECT_EQ(0.0f, manager.GetDelay());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{-1, 3}}), answer.m_answers);
    EXPECT_EQ(1, manager.m_doneCount);
    EXPECT_EQ(nullptr, manager.GetCurrent());
    EXPECT_NE(nullptr, manager.FindMessage(later)); // the queue is left alone
}

TEST(NotificationDisplayManagerBaseTest, AnswerThroughTheBoundCallbackReachesTheMessageCallback)
{
    TestManager manager;
    manager.BindResultCallback();
    Answer answer;
    manager.AddStateMessage(0, &answer.m_callback, 2, "answer me", 4);
    ASSERT_TRUE(manager.MakeNextCurrent());

    // An answer with no delay running is stored and shows the message.
    manager.GetResultCallback()->Call(2, 42);
    EXPECT_EQ(2, manager.GetCurrent()->m_result);
    EXPECT_EQ(42, manager.GetCurrent()->m_owner);
    EXPECT_TRUE(manager.GetCurrent()->m_shown);

    manager.NotifyResult(); // still within the delay: nobody is told
    EXPECT_TRUE(answer.m_answers.empty());
    RunFrame(manager, 250);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 42}}), answer.m_answers);
    EXPECT_EQ(nullptr, manager.GetCurrent());
}

TEST(NotificationDisplayManagerBaseTest, DisabledManagerKeepsItsDelay)
{
    TestManager manager;
    manager.AddInfoMessage(0, nullptr, 1, "x");
    manager.MakeNextCurrent();
    manager.ActivateCurrentMessage();
    manager.SetEnabled(false);
    RunFrame(manager, 1000);
    EXPECT_FLOAT_EQ(0.25f, manager.GetDelay());
    EXPECT_NE(nullptr, manager.GetCurrent());
}

TEST(NotificationDisplayManagerBaseTest, ClearAndRemoveTakeTheCurrentMessageAndOptionallyTheQueue)
{
    TestManager manager;
    int a = manager.AddInfoMessage(0, nullptr, 1, "a");
    manager.AddInfoMessage(0, nullptr, 1, "b");
    manager.AddInfoMessage(0, nullptr, 1, "c");
    EXPECT_FALSE(manager.ClearMessages(false)); // no current message
    EXPECT_EQ(3u, manager.GetNumMessages());

    manager.MakeNextCurrent();
    EXPECT_FALSE(manager.RemoveMessages(a, 9)); // owner does not match
    EXPECT_TRUE(manager.RemoveMessages(a, 0));
    EXPECT_EQ(nullptr, manager.GetCurrent());

    manager.MakeNextCurrent();
    EXPECT_TRUE(manager.ClearMessages(false));
    EXPECT_EQ(1u, manager.GetNumMessages());
    manager.MakeNextCurrent();
    manager.AddInfoMessage(0, nullptr, 1, "d");
    EXPECT_TRUE(manager.ClearMessages(true));
    EXPECT_EQ(0u, manager.GetNumMessages());
    manager.AddInfoMessage(0, nullptr, 1, "left for the destructor");
}

TEST(NotificationDisplayManagerBaseTest, CopiedMessageKeepsItsIdAndAdvancesTheCounter)
{
    FakeInputSections input;
    input.m_words[17] = 3;
    TestManager manager;
    EXPECT_EQ(0, manager.AddMessageCopy(nullptr));
    Answer answer;
    int id = manager.AddMessage(6, 2, &answer.m_callback, 3, "copy me", 1, 2, 3, 17);
    NotificationDisplayManagerBase::Message source = *manager.FindMessage(id);
    manager.RemoveMessages(id, -1);
    input.m_calls.clear();
    input.m_words[17] = 0;

    EXPECT_EQ(id, manager.AddMessageCopy(&source));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{17, -1}}), input.m_calls);
    const NotificationDisplayManagerBase::Message* copy = manager.FindMessage(id);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("copy me", copy->m_text);
    EXPECT_EQ(6, copy->m_owner);
    EXPECT_EQ(3, copy->m_params[2]);
    EXPECT_EQ(&answer.m_callback, copy->m_pCallback);
    EXPECT_EQ(0, copy->m_savedInputState); // the word when the copy was queued
    EXPECT_EQ(id + 2, manager.AddInfoMessage(0, nullptr, 1, "next"));
}

TEST(NotificationDisplayManagerBaseTest, ErrorManagerErrorIsShownAnsweredAndTakenDown)
{
    kiv::Font::SetPrintHandler([](const char*) {});
    kiv::ErrorManager::Create();
    TestManager manager;
    manager.BindResultCallback();
    kiv::ErrorManager* errors = kiv::ErrorManager::Get();
    struct Owner
    {
        void OnResult(kiv::ErrorResult result, int value) { m_got.push_back(std::make_pair(int(result), value)); }
        std::vector<std::pair<int, int>> m_got;
        kiv::Callback2P<Owner, void, kiv::ErrorResult, int> m_callback{this, &Owner::OnResult};
    } owner;
    int error = errors->PostError(1, nullptr, &owner.m_callback, "cable pulled");
    errors->SetErrorState(error, kiv::kErrorInformation, 1);
    errors->Update();
    ASSERT_TRUE(manager.MakeNextCurrent());
    EXPECT_STREQ("cable pulled", manager.GetCurrent()->m_text);

    manager.GetResultCallback()->Call(1, 8); // the player answers
    RunFrame(manager, 300);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{kiv::kErrorResultAnswered, 8}}), owner.m_got);
    errors->Update();
    EXPECT_EQ(nullptr, errors->GetCurrentError());
    kiv::ErrorManager::Destroy();
    kiv::Font::SetPrintHandler(nullptr);
}
} // namespace
