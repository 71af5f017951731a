#include "kivSys/ErrorManager.h"

#include "kivSys/DebugFont.h"
#include "kivSys/NotificationDisplayManagerBase.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using kiv::ErrorManager;
using kiv::ErrorRecord;
using kiv::NotificationDisplayManagerBase;

std::vector<std::string> s_fontLines;
void RecordFontLine(const char* text)
{
    s_fontLines.push_back(text);
}

float s_scaleWhilePrinting;
kiv::uint32 s_colorWhilePrinting;
void CaptureFontWhilePrinting(const char*)
{
    float y;
    kiv::Font::GetScale(s_scaleWhilePrinting, y);
    s_colorWhilePrinting = kiv::Font::GetColor();
}

// An owner of one error: counts results and answers type queries.
struct Owner
{
    kiv::ErrorType NextType(kiv::ErrorType current) { return m_forcedType ? kiv::ErrorType(m_forcedType) : current; }
    void OnResult(kiv::ErrorResult result, int value)
    {
        m_results.push_back(int(result));
        m_values.push_back(value);
    }

    int m_forcedType = 0;
    std::vector<int> m_results;
    std::vector<int> m_values;
    kiv::Callback1P<Owner, kiv::ErrorType, kiv::ErrorType> m_typeCallback{this, &Owner::NextType};
    kiv::Callback2P<Owner, void, kiv::ErrorResult, int> m_resultCallback{this, &Owner::OnResult};
};

class ErrorManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_fontLines.clear();
        kiv::Font::SetPrintHandler(&RecordFontLine);
        ErrorManager::Create();
    }
    void TearDown() override
    {
        ErrorManager::Destroy();
        kiv::Font::SetPrintHandler(nullptr);
    }

    static std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (const ErrorRecord* r : ErrorManager::Get()->GetErrors())
            ids.push_back(r->m_id);
        return ids;
    }

    NotificationDisplayManagerBase m_notifications;
};

TEST_F(ErrorManagerTest, ErrorsAreKeptInPriorityOrder)
{
    ErrorManager* em = ErrorManager::Get();
    int low = em->PostError(1, nullptr, nullptr, "low");
    int high = em->PostError(5, nullptr, nullptr, "high");
    int high2 = em->PostError(5, nullptr, nullptr, "high again");
    int negative = em->PostError(-3, nullptr, nullptr, nullptr);
    EXPECT_EQ(0, low);
    EXPECT_EQ((std::vector<int>{high, high2, low, negative}), Ids());
    EXPECT_STREQ("", em->FindError(negative)->m_text);

    em->RemoveError(high);
    em->RemoveError(12345);
    EXPECT_EQ((std::vector<int>{high2, low, negative}), Ids());
}

TEST(ErrorManagerLifeTest, GetWithoutCreateAssertsAndGivesNull)
{
#if KIV_DEVELOPMENT
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, ErrorManager::Get());
    EXPECT_TRUE(asserts.Contains("ErrorManager has not been created yet"));
#endif
    ErrorManager::Create();
    ErrorManager::Create(); // a second Create keeps the instance
    ErrorManager* em = ErrorManager::Get();
    em->PostError(0, nullptr, nullptr, "left over");
    ErrorManager::Destroy(); // deletes the records too (ASan checks)
    ErrorManager::Destroy();
}

TEST_F(ErrorManagerTest, LongTextIsCutTo511Characters)
{
    std::string text(600, 'e');
    int id = ErrorManager::Get()->PostError(0, nullptr, nullptr, text.c_str());
    EXPECT_EQ(511u, strlen(ErrorManager::Get()->FindError(id)->m_text));
}

TEST_F(ErrorManagerTest, DebugLineOnlyErrorIsPrintedEveryFrameButNeverNotified)
{
    ErrorManager* em = ErrorManager::Get();
    em->Update();
    EXPECT_TRUE(s_fontLines.empty());
    int id = em->PostError(0, nullptr, nullptr, "cable");
    em->SetErrorState(id, kiv::kErrorDebugLine, 1);
    for (int frame = 0; frame < 3; ++frame)
        em->Update();
    ASSERT_EQ(3u, s_fontLines.size());
    EXPECT_EQ("An error occurred id(0) errorType(1)!\n", s_fontLines[0]);
    EXPECT_EQ(0u, m_notifications.GetNumMessages());
    EXPECT_EQ(id, em->GetCurrentError()->m_id);
}

TEST_F(ErrorManagerTest, RaisedErrorIsShownOnceAndAnswerReachesTheOwner)
{
    struct Case
    {
        kiv::ErrorType type;
        int messageFlag;
        int expectedKind;
    } kCases[] = {
        {kiv::kErrorInformation, 2, NotificationDisplayManagerBase::kKindInformation},
        {kiv::kErrorState, 1, NotificationDisplayManagerBase::kKindState},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.type);
        ErrorManager* em = ErrorManager::Get();
        Owner owner;
        int id = em->PostError(3, nullptr, &owner.m_resultCallback, "signed out");
        em->SetErrorState(id, c.type, c.messageFlag);
        em->Update();
        em->Update();
        ASSERT_EQ(1u, m_notifications.GetNumMessages());
        int handle = em->FindError(id)->m_messageHandle;
        const NotificationDisplayManagerBase::Message* message = m_notifications.FindMessage(handle);
        ASSERT_NE(nullptr, message);
        EXPECT_EQ(c.expectedKind, message->m_kind);
        EXPECT_EQ(c.messageFlag, message->m_messageFlag);
        EXPECT_STREQ("signed out", message->m_text);

        // The player answers through the notification's callback.
        message->m_pCallback->Call(7, 42);
        EXPECT_EQ(std::vector<int>{kiv::kErrorResultAnswered}, owner.m_results);
        EXPECT_EQ(std::vector<int>{42}, owner.m_values);
        EXPECT_EQ(kiv::kErrorAnswered, em->FindError(id)->m_type);

        em->Update();
        EXPECT_EQ(nullptr, em->GetCurrentError());
        EXPECT_EQ(kiv::kErrorIdle, em->FindError(id)->m_type);
        EXPECT_EQ(1, em->FindError(id)->m_messageFlag);

        m_notifications.ClearMessages(true);
        em->RemoveError(id);
    }
}

TEST_F(ErrorManagerTest, FirstRaisedErrorBecomesCurrentAndStaysUntilCleared)
{
    ErrorManager* em = ErrorManager::Get();
    Owner owner;
    int low = em->PostError(1, nullptr, nullptr, "low");
    int high = em->PostError(9, &owner.m_typeCallback, nullptr, "high");
    em->SetErrorState(low, kiv::kErrorInformation, 1);
    em->Update();
    EXPECT_EQ(low, em->GetCurrentError()->m_id);

    owner.m_forcedType = kiv::kErrorInformation; // raised by its type callback
    em->Update();
    EXPECT_EQ(low, em->GetCurrentError()->m_id);
    EXPECT_EQ(kiv::kErrorInformation, em->FindError(high)->m_type);

    em->ClearError(low);
    EXPECT_EQ(nullptr, em->GetCurrentError());
    EXPECT_EQ(kiv::kErrorIdle, em->FindError(low)->m_type);
    EXPECT_EQ(0u, m_notifications.GetNumMessages()); // its notification was taken down
    em->Update();
    EXPECT_EQ(high, em->GetCurrentError()->m_id);
    EXPECT_EQ(1u, m_notifications.GetNumMessages());

    em->RemoveError(high);
    EXPECT_EQ(nullptr, em->GetCurrentError());
}

TEST_F(ErrorManagerTest, DebugLineLeavesTheFontStateAsItWas)
{
    kiv::Font::SetScale(2.0f, 3.0f);
    kiv::Font::SetCursor(1.0f, 4.0f);
    kiv::Font::SetColor(0x80112233u);
    kiv::Font::SetTextDepth(0.5f);
    ErrorManager* em = ErrorManager::Get();
    em->SetErrorState(em->PostError(0, nullptr, nullptr, "x"), kiv::kErrorDebugLine, 1);

    kiv::Font::SetPrintHandler(&CaptureFontWhilePrinting);
    em->Update();
    EXPECT_EQ(0.75f, s_scaleWhilePrinting);
    EXPECT_EQ(0xFFFF0000u, s_colorWhilePrinting);

    float x, y;
    kiv::Font::GetScale(x, y);
    EXPECT_EQ(2.0f, x);
    EXPECT_EQ(3.0f, y);
    kiv::Font::GetCursor(x, y);
    EXPECT_EQ(4.0f, y);
    EXPECT_EQ(0x80112233u, kiv::Font::GetColor());
    EXPECT_EQ(0.5f, kiv::Font::GetTextDepth());
}
} // namespace
