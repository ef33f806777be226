/*
 * Checks LoggerImpl's output: each message goes to standard output as the level label, a tab, the
 * text and two line feeds, unless an output callback is set, in which case the callback receives
 * the level and text instead and nothing is printed. Clearing the callback with nullptr restores
 * printing. The process-wide s_console follows the same format.
 */
#include "engine/Logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PatchEngine
{
namespace
{

TEST(Logger, WritesLabelTabMessageAndTwoLineFeeds)
{
    const struct
    {
        LogLevel level;
        const char* expected;
    } cases[] = {
        {Info, "[INFO]\tstarted\n\n"},
        {Warning, "[WARNING]\tstarted\n\n"},
        {Error, "[ERROR]\tstarted\n\n"},
    };
    for (const auto& c : cases)
    {
        // A fresh logger for each case, so no callback set elsewhere affects the output.
        LoggerImpl logger;
        ::testing::internal::CaptureStdout();
        logger.log(c.level, "started");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
    }
}

// The callback lambda captures nothing, so it records into this namespace-level vector.
std::vector<std::pair<LogLevel, std::string>> delivered;

TEST(Logger, CallbackReplacesStandardOutput)
{
    LoggerImpl logger;
    // Cleared because the vector outlives each test.
    delivered.clear();
    logger.setLoggerOutputCallback([](LogLevel level, const char* message)
                                   { delivered.emplace_back(level, message); });
    ::testing::internal::CaptureStdout();
    logger.log(Warning, "low memory");
    logger.log(Error, "gone");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "logged with a callback set";
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].first, Warning);
    EXPECT_EQ(delivered[0].second, "low memory");
    EXPECT_EQ(delivered[1].first, Error);

    logger.setLoggerOutputCallback(nullptr);
    ::testing::internal::CaptureStdout();
    logger.log(Info, "back");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[INFO]\tback\n\n");
}

TEST(Logger, ProcessWideConsoleWritesToStandardOutput)
{
    ::testing::internal::CaptureStdout();
    s_console.log(Info, "console");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[INFO]\tconsole\n\n");
}

} // namespace
} // namespace PatchEngine
