// The buffer and callback half of the tool link: upload batching, callbacks
// and the messages they keep.

#include "kivSys/GUIComm.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
// A link without a socket: a flush moves the upload buffer into m_sent.
class BufferOnlyLink : public GUIComm
{
public:
    bool Connect(char*) override { return m_connected = true; }
    void Update() override {}
    void FlushUpload() override
    {
        ++m_flushes;
        m_sent.insert(m_sent.end(), GetUploadBuffer(), GetUploadBuffer() + GetUploadFill());
        ResetUpload();
    }
    void SetConnected(bool on) { m_connected = on; }

    std::vector<uint8> m_sent;
    int m_flushes = 0;
};

std::vector<int> g_guiCommTestCalls;

int GUICommTestFirst(const SkarnGuiMsg*, const void*)
{
    g_guiCommTestCalls.push_back(1);
    return kGUICallbackKeep;
}
int GUICommTestSecond(const SkarnGuiMsg* msg, const void*)
{
    g_guiCommTestCalls.push_back(2);
    return msg->type == 9 ? kGUICallbackHandled : kGUICallbackNotMine;
}
int GUICommTestThird(const SkarnGuiMsg*, const void*)
{
    g_guiCommTestCalls.push_back(3);
    return kGUICallbackNotMine;
}

TEST(GUICommTest, OnlyACreatedConnectedLinkIsHandedOut)
{
    GUIComm* previous = g_guiComm;
    g_guiComm = nullptr;
    EXPECT_EQ(nullptr, GUIComm::GetConnected());
    {
        BufferOnlyLink link;
        g_guiComm = &link;
        EXPECT_EQ(nullptr, GUIComm::GetConnected());
        link.SetConnected(true);
        EXPECT_EQ(&link, GUIComm::GetConnected());
    }
    // The destructor forgets the global pointer to it.
    EXPECT_EQ(nullptr, g_guiComm);
    g_guiComm = previous;
}

TEST(GUICommTest, QueuedMessagesAreFramedAndFlushedWhenTheBufferFills)
{
    BufferOnlyLink link;
    const uint8 payload[3] = {7, 8, 9};
    // Not connected: nothing is queued.
    EXPECT_TRUE(link.SendMessage(20, 5, 3, payload));
    EXPECT_EQ(0u, link.GetUploadFill());

    link.SetConnected(true);
    link.SendMessage(20, 0x01020304u, 3, payload);
    link.SendMessage(10, 6);
    ASSERT_EQ(11u + 8u, link.GetUploadFill());
    link.FlushUpload();
    const uint8 expected[] = {20, 0, 3, 0, 4, 3, 2, 1, 7, 8, 9, 10, 0, 0, 0, 6, 0, 0, 0};
    ASSERT_EQ(sizeof(expected), link.m_sent.size());
    EXPECT_EQ(0, std::memcmp(expected, link.m_sent.data(), sizeof(expected)));

    // 16375 payload bytes fit after a flush; 16376 never fit.
    std::vector<uint8> big(16376, 0xAB);
    link.SendMessage(1, 0);
    link.m_flushes = 0;
    EXPECT_TRUE(link.QueueMessage(nullptr, nullptr) == false);
    SkarnGuiMsg fits = {2, 16375, 0};
    EXPECT_TRUE(link.QueueMessage(&fits, big.data()));
    EXPECT_EQ(1, link.m_flushes);
    EXPECT_EQ(16383u, link.GetUploadFill());
    {
        test::ScopedAssertRecorder asserts;
        SkarnGuiMsg tooBig = {3, 16376, 0};
        EXPECT_FALSE(link.QueueMessage(&tooBig, big.data()));
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("(m_uploadOffset+msg->length+sizeof(SkarnGuiMsg)) < (16*1024)"));
#endif
    }
}

TEST(GUICommTest, CallbacksRunInOrderKeepCopiesAndRemoveBySwappingTheLast)
{
    BufferOnlyLink link;
    link.SetConnected(true);
    link.AddCallback(&GUICommTestFirst);
    link.AddCallback(nullptr);
    link.AddCallback(&GUICommTestSecond);
    link.AddCallback(&GUICommTestThird);
    EXPECT_EQ(3, link.GetNumCallbacks());

    g_guiCommTestCalls.clear();
    const char text[5] = "abcd";
    SkarnGuiMsg a = {40, 5, 9};
    link.Dispatch(&a, text);
    EXPECT_EQ((std::vector<int>{1, 2}), g_guiCommTestCalls);
    SkarnGuiMsg b = {41, 0, 1};
    link.Dispatch(&b, nullptr);
    EXPECT_EQ((std::vector<int>{1, 2, 1, 2, 3}), g_guiCommTestCalls);

    // Both messages were kept by the first callback, each on a 4-byte boundary.
    const void* payload = nullptr;
    const SkarnGuiMsg* kept = link.GetFirstDeferredMessage(payload);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(40, kept->id);
    ASSERT_NE(nullptr, payload);
    EXPECT_STREQ("abcd", static_cast<const char*>(payload));
    kept = link.GetNextDeferredMessage(kept, payload);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(41, kept->id);
    EXPECT_EQ(nullptr, payload);
    EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(kept) & 3u));
    EXPECT_EQ(nullptr, link.GetNextDeferredMessage(kept, payload));
    link.ClearDeferredMessages();
    EXPECT_EQ(nullptr, link.GetFirstDeferredMessage(payload));

    // The echo is answered even with callbacks that would take it, and reaches none.
    g_guiCommTestCalls.clear();
    SkarnGuiMsg echo = {4, 0, 0};
    link.Dispatch(&echo, nullptr);
    EXPECT_TRUE(g_guiCommTestCalls.empty());
    EXPECT_EQ(8u, link.GetUploadFill());

    // Removing the first of three leaves the third in slot 0.
    EXPECT_EQ(0, link.RemoveCallback(&GUICommTestFirst));
    EXPECT_EQ(2, link.GetNumCallbacks());
    EXPECT_EQ(2, link.RemoveCallback(&GUICommTestFirst));
    g_guiCommTestCalls.clear();
    link.Dispatch(&b, nullptr);
    EXPECT_EQ((std::vector<int>{3, 2}), g_guiCommTestCalls);

    test::ScopedAssertRecorder asserts;
    for (int i = link.GetNumCallbacks(); i < GUIComm::kMaxCallbacks; ++i)
        link.AddCallback(&GUICommTestThird);
    EXPECT_EQ(0u, asserts.Count());
    link.AddCallback(&GUICommTestThird);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_numCallbacks < 32"));
#endif
    EXPECT_EQ(int(GUIComm::kMaxCallbacks), link.GetNumCallbacks());
}
} // namespace
} // namespace kiv
