// Numbers written as text (the renderer's reports and tables, the read-out files, the parameter
// texts) must be the same bytes on every platform. The ways the code turns numbers into text are
// held here to the answers of a correctly rounding formatter, on the cases where C libraries are
// known to part: ties in the last decimal, long significands, exponents, negative zero.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <charconv>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>

namespace
{
struct Case
{
    const char* format;
    double value;
    const char* text;
};

const Case cases[] = {
    {"%.2f", 0.125, "0.12"},  // an exact tie goes to the even digit
    {"%.2f", 0.375, "0.38"},  // ... both ways
    {"%.0f", 2.5, "2"},       //
    {"%.1f", 0.25, "0.2"},    //
    {"%.2f", 1.005, "1.00"},  // just below the tie in binary
    {"%.2f", 2.675, "2.67"},  //
    {"%+.1f", -0.04, "-0.0"}, // a sign kept on a rounded-away value
    {"%.17g", 0.1, "0.10000000000000001"},
    {"%.17g", 1.0 / 3.0, "0.33333333333333331"},
    {"%.17g", 123456.789e-300, "1.2345678899999999e-295"},
    {"%g", 1e-5, "1e-05"}, // two exponent digits, not three
    {"%g", 2.5e10, "2.5e+10"},
    {"%g", 12500.0, "12500"},
    {"%.0f", 1e22, "10000000000000000000000"}, // every digit, not a rounded tail
    {"%.3f", 5e-324, "0.000"},
};

std::string printed(const char* format, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

TEST(NumberText, PrintfFamilyRoundsCorrectly)
{
    for (const auto& c : cases)
        EXPECT_EQ(printed(c.format, c.value), c.text) << c.format << " of " << c.value;
}

// Streams with fixed decimals, as the renderer's tables and messages write them.
TEST(NumberText, StreamsRoundCorrectly)
{
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } fixed[] = {{0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {2.5, 0, "2"},
                 {1.005, 2, "1.00"}, {-0.04, 1, "-0.0"}, {1e22, 0, "10000000000000000000000"}};
    for (const auto& c : fixed)
    {
        std::ostringstream out;
        out << std::fixed << std::setprecision(c.decimals) << c.value;
        EXPECT_EQ(out.str(), c.text) << c.value << " to " << c.decimals << " decimals";
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, 0.1f).ptr;
    EXPECT_EQ(std::string(buffer, end), "0.1") << "the shortest text that reads back";
}

// The framework's decimals (parameter texts, the plot's labels).
TEST(NumberText, FrameworkStringsRoundCorrectly)
{
    EXPECT_EQ(juce::String(0.125, 2), "0.12");
    EXPECT_EQ(juce::String(0.375, 2), "0.38");
    EXPECT_EQ(juce::String(2.675, 2), "2.67");
    EXPECT_EQ(juce::String(-0.04, 1), "-0.0");
    EXPECT_EQ(juce::String(48000.0, 0), "48000");
}
