#include "kivObjects/FXTriggers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
// A frame-trigger record: header, frame, parameter, then `extra` payload words.
void AddRecord(std::vector<uint8>& list, uint16 header, int16 frame, uint8 parameter)
{
    const size_t at = list.size();
    list.resize(at + 8 + 4 * (header >> 12), 0);
    std::memcpy(&list[at], &header, 2);
    std::memcpy(&list[at + 2], &frame, 2);
    list[at + 4] = parameter;
}

void Collect(void* context, Instance*, uint32 word, const void*, uint32)
{
    static_cast<std::vector<uint32>*>(context)->push_back(word);
}

TEST(FXTriggersTest, RecordsFireInTheirWindowAndChannel)
{
    std::vector<uint8> list;
    AddRecord(list, uint16((5u << 4) | 1u), 10, 7);            // id 5, type 1, frame 10
    AddRecord(list, uint16((6u << 4) | (1u << 2)), 10, 0);     // disabled
    AddRecord(list, uint16((7u << 4) | (1u << 3)), 10, 0);     // suppressible
    AddRecord(list, uint16((8u << 4) | (2u << 10)), 10, 0);    // channel 2
    AddRecord(list, uint16((9u << 4) | (1u << 12)), 11, 0);    // one payload word, frame 11
    list.push_back(0xFF);
    list.push_back(0xFF);
    struct Case
    {
        const char* what;
        float previous, current;
        bool suppress;
        uint32 channel;
        std::vector<uint32> words;
    } kCases[] = {
        {"frame at the window's end does not fire", 9.0f, 10.0f, false, 0, {}},
        {"window from the frame", 10.0f, 11.0f, false, 0,
         {FXTriggers::MakeEventWord(uint16((5u << 4) | 1u), 7), FXTriggers::MakeEventWord(uint16((7u << 4) | (1u << 3)), 0)}},
        {"suppressed", 10.0f, 12.0f, true, 0,
         {FXTriggers::MakeEventWord(uint16((5u << 4) | 1u), 7), FXTriggers::MakeEventWord(uint16((9u << 4) | (1u << 12)), 0)}},
        {"other channel", 10.0f, 11.0f, false, 2, {FXTriggers::MakeEventWord(uint16((8u << 4) | (2u << 10)), 0)}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint32> words;
        FXTriggers::RunFrameList(list.data(), uint32(list.size()), c.previous, c.current, c.suppress, c.channel, 0,
                                 &Collect, &words);
        EXPECT_EQ(c.words, words);
    }
    EXPECT_EQ(0x07FF0501u, FXTriggers::MakeEventWord(uint16((5u << 4) | 1u), 7));
}

// A list whose last record runs past its end is walked up to that record only.
TEST(FXTriggersTest, AListCutShortIsNotReadPastItsEnd)
{
    std::vector<uint8> list;
    AddRecord(list, uint16(1u << 4), 0, 0);
    AddRecord(list, uint16((2u << 4) | (3u << 12)), 0, 0);
    std::vector<uint32> words;
    EXPECT_EQ(1u, FXTriggers::RunFrameList(list.data(), uint32(list.size() - 4), 0.0f, 1.0f, false, 0, 0, &Collect,
                                           &words));
    EXPECT_EQ(0u, FXTriggers::RunTargetedList(list.data(), 6, 0.0f, 1.0f, 0, &Collect, &words));
}
} // namespace
} // namespace kiv
