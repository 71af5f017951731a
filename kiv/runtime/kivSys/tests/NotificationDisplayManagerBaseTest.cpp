#include "kivSys/NotificationDisplayManagerBase.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
} // namespace
