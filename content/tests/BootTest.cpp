// The program itself on the built sample world, in both forms: a copy of the
// world in a temporary root folder, the program started headless on it in
// the courtyard (the archive form after the start movie), ended the way a
// user ends it (Ctrl-C) once the game plays, and its exit checked: 0, the log
// closed, no leak report, no assertion.
#include "BootSupport.h"

namespace kiv
{
namespace test
{
namespace
{
class BootTest : public ::testing::TestWithParam<Form>
{
};

TEST_P(BootTest, StartsOnTheWorldAndEndsCleanlyOnInterrupt)
{
    WorldCopy world;
    ASSERT_FALSE(world.Dir().empty());
    std::vector<std::string> args = FormArgs(GetParam());
    args.push_back("unit_a");
    // The archive form starts with the world's start movie as ./run.sh does
    // (its two seconds play in full); the loose form boots straight in.
    const bool movie = GetParam() == Form::kArchive;
    if (movie)
        args.push_back("-Movie=intro");
    const BootResult r = Boot(world.Dir(), args, kPlayingMarker, SIGINT);
    ASSERT_TRUE(r.m_sawMarker) << r.m_output;
    ASSERT_TRUE(WIFEXITED(r.m_status)) << r.m_output;
    EXPECT_EQ(0, WEXITSTATUS(r.m_status)) << r.m_output;
    // The texts came from the world: the loose variant list or the language archive.
    const std::string texts = GetParam() == Form::kArchive ? "loading PC-W\\local\\locals.bin"
                                                           : "loading GeneratedData\\GameAssets\\cooked_PC-W\\local\\locals.bin";
    EXPECT_EQ(std::string::npos, r.m_output.find("Memory leak")) << r.m_output;
    EXPECT_NE(std::string::npos, r.m_output.find("Loaded unit: unit_b")) << "the hall streams in with the level";
    EXPECT_EQ(std::string::npos, r.m_output.find("break the layout")) << r.m_output;
    // Regression: the start-up asserted on an option registered twice and on
    // door joints whose frame marker the door's model did not have.
    EXPECT_EQ(std::string::npos, r.m_output.find("Assertion Failed")) << r.m_output;
    EXPECT_EQ(movie, r.m_output.find("Playing movie \"movies\\intro.bik\"") != std::string::npos) << r.m_output;
#if !KIV_FINAL
    // The development build reports what it loaded and its allocations at exit.
    EXPECT_NE(std::string::npos, r.m_output.find(texts)) << r.m_output;
    EXPECT_NE(std::string::npos, r.m_output.find("Congratulations! No memory leaks!")) << r.m_output;
#else
    (void)texts;
#endif
    EXPECT_NE(std::string::npos, r.m_log.find("log closed")) << r.m_log;
}

// "-benchmark": the benchmark unit loads, the benchmark switches its scene's
// stream layer on, measures, writes its results file, says where and ends the
// program with 0. (Over two seconds: the scene measures for two seconds.)
TEST(BenchmarkBootTest, PlaysTheBenchmarkSceneWritesTheResultsAndEnds)
{
    WorldCopy world;
    ASSERT_FALSE(world.Dir().empty());
    std::vector<std::string> args = FormArgs(Form::kArchive);
    args.push_back("-benchmark");
    const BootResult r = Boot(world.Dir(), args, "Benchmark: stream layer", 0);
    ASSERT_TRUE(WIFEXITED(r.m_status)) << r.m_output;
    EXPECT_EQ(0, WEXITSTATUS(r.m_status)) << r.m_output;
    EXPECT_TRUE(r.m_sawMarker) << r.m_output;
    EXPECT_NE(std::string::npos, r.m_output.find("Benchmark: stream layer benchmark on in benchmark")) << r.m_output;
    EXPECT_NE(std::string::npos, r.m_output.find("Benchmark results: ")) << r.m_output;
    EXPECT_EQ(std::string::npos, r.m_output.find("Assertion Failed")) << r.m_output;
}

INSTANTIATE_TEST_SUITE_P(BothForms, BootTest, ::testing::Values(Form::kLoose, Form::kArchive), FormTestName);
} // namespace
} // namespace test
} // namespace kiv
