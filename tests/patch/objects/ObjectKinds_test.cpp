/*
 * These tests check the value-shaping objects a patch uses. They cover number boxes with a range
 * and a format, a toggle, a range scaler with a power curve, a nearest-index table lookup, decibel
 * conversion and a clamped parameter that reports changes. Each test drives an object through
 * set(), map() or input() and compares the returned value, and the stored state where the object
 * exposes it. The cases cover NaN, out-of-range and overflowing inputs as well as ordinary values.
 */
#include "patch/objects/DecibelToAmplitude.h"
#include "patch/objects/ListLookup.h"
#include "patch/objects/NumberBox.h"
#include "patch/objects/ParamObject.h"
#include "patch/objects/Scaler.h"
#include "patch/objects/Toggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace PatchEngine;

namespace
{

// This is a quiet NaN, used as a format, a toggle input, a lookup index and a parameter value. It
// compares unequal to everything, itself included.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(NumberBox, FormatDecidesWhetherFractionsPass)
{
    struct Case
    {
        const char* what;
        double format;
        double input;
        double expected;
    };
    // Each case builds a fresh box, so no earlier format carries over. The format is truncated and
    // clamped to 0..6, so 2.7 acts as 2 and 9 acts as 6. In these cases formats 0 and 2 drop the
    // fraction, while 6 keeps 3.9 unchanged.
    const Case cases[] = {
        {"the default format keeps fractions", 6.0, 3.9, 3.9},
        {"format 2.7 truncates to format 2", 2.7, 3.9, 3.0},
        {"truncation is toward zero", 0.0, -2.9, -2.0},
        {"format 9 clamps to 6 and restores fractions", 9.0, 3.9, 3.9},
        {"format -1 clamps to 0", -1.0, 5.5, 5.0},
        {"a NaN format keeps the previous (default) one", nan, 1.25, 1.25},
    };
    for (const Case& c : cases)
    {
        NumberBox box;
        box.setFormat(c.format);
        EXPECT_EQ(box.set(c.input), c.expected) << c.what;
        EXPECT_EQ(box.value, c.expected) << c.what << ": the stored value matches what passes on";
    }
}

TEST(NumberBox, FormatTruncatesAfterABoxWasWhole)
{
    NumberBox box;
    box.setFormat(2.7);
    EXPECT_EQ(box.format, 2);
    // 9 clamps to the upper bound 6. The following 5.7 still truncates to 5, so a clamped format
    // does not stick.
    box.setFormat(9.0);
    EXPECT_EQ(box.format, 6);
    box.setFormat(5.7);
    EXPECT_EQ(box.format, 5);
}

TEST(NumberBox, RangeClampsBeforeFormatting)
{
    NumberBox box;
    box.setRange(0.5, 7.0);
    EXPECT_EQ(box.set(0.25), 0.5);
    EXPECT_EQ(box.set(9.0), 7.0);
    // The range clamp runs first and the format second. So 0.25 becomes 0.5 and then 0.0, a result
    // below the range minimum.
    box.setFormat(0);
    EXPECT_EQ(box.set(0.25), 0.0) << "the clamped 0.5 is then truncated";
}

TEST(Toggle, AnyNonZeroIsOn)
{
    Toggle t;
    EXPECT_EQ(t.set(0.3), 1.0);
    EXPECT_EQ(t.set(-4.0), 1.0);
    // NaN != 0, so it switches the toggle on. -0.0 == 0.0, so it switches it off.
    EXPECT_EQ(t.set(nan), 1.0) << "NaN is not 0";
    EXPECT_EQ(t.set(0.0), 0.0);
    EXPECT_EQ(t.set(-0.0), 0.0);
}

TEST(Scaler, LevelScaleExtrapolatesLinearly)
{
    // From the cases, the arguments read as input low, input high, output low, output high and
    // curve exponent.
    const Scaler level{-100.0, 100.0, -18.0, 18.0, 1.0};
    struct Case
    {
        double in, out;
    };
    // The mapping is not clamped. For 150: (150 - -100) / 200 = 1.25, and -18 + 1.25 * 36 = 27,
    // which lies past the output high.
    for (const Case& c : {Case{-100, -18}, Case{0, 0}, Case{100, 18}, Case{150, 27}, Case{50, 9}})
        EXPECT_EQ(level.map(c.in), c.out) << "level " << c.in;
}

TEST(Scaler, DegenerateRangesAndCurves)
{
    const Scaler flat{5.0, 5.0, 2.0, 9.0, 1.0};
    EXPECT_EQ(flat.map(123.0), 2.0) << "equal input bounds map everything to output low";

    // With exponent 2, 0.5 maps to 10 * 0.5^2 = 2.5. For -0.5 the sign is restored after the
    // power, giving -2.5.
    const Scaler square{0.0, 1.0, 0.0, 10.0, 2.0};
    EXPECT_EQ(square.map(0.5), 2.5);
    EXPECT_EQ(square.map(-0.5), -2.5) << "negative inputs mirror the curve";

    // 1000^400 overflows a double. For either sign these cases expect 0 rather than an infinity.
    const Scaler steep{0.0, 1.0, 0.0, 1.0, 400.0};
    EXPECT_EQ(steep.map(1e3), 0.0) << "an overflowing power becomes 0";
    EXPECT_EQ(steep.map(-1e3), 0.0);
}

TEST(ListLookup, NearestIndexOrNothing)
{
    ListLookup lookup;
    lookup.table = {20.0, 45.0};
    struct Case
    {
        double in;
        bool passes;
        double out;
    };
    // Indices round to nearest, with halves away from zero. 0.5 picks index 1, -0.4 picks index 0,
    // and -0.5 rounds to -1, which fails. 1.5 becomes 2, past the two entries, and NaN and 1e300
    // give no index at all.
    const Case cases[] = {{0.0, true, 20.0}, {1.0, true, 45.0},  {0.5, true, 45.0},
                          {1.5, false, 0.0}, {-0.4, true, 20.0}, {-0.5, false, 0.0},
                          {nan, false, 0.0}, {1e300, false, 0.0}};
    for (const Case& c : cases)
    {
        double out = -1.0;
        EXPECT_EQ(lookup.input(&c.in, 1, out), c.passes) << "input " << c.in;
        if (c.passes)
        {
            EXPECT_EQ(out, c.out) << "input " << c.in;
        }
    }
    // input() walks all three elements. 7 matches no entry and is skipped, so 1 yields 45, even
    // though 0 would have yielded 20.
    const double mixed[] = {7.0, 1.0, 0.0};
    double out = 0.0;
    ASSERT_TRUE(lookup.input(mixed, 3, out));
    EXPECT_EQ(out, 45.0) << "dropped elements do not count; the first survivor passes";
}

TEST(DecibelToAmplitude, KnownLevels)
{
    // Each expectation is 10^(dB / 20); for example 18 dB gives 10^0.9 ≈ 7.94328. Each tolerance
    // is half a unit in the last quoted digit.
    EXPECT_EQ(decibelToAmplitude(0.0), 1.0);
    EXPECT_NEAR(decibelToAmplitude(18.0), 7.94328, 5e-6);
    EXPECT_NEAR(decibelToAmplitude(-18.0), 0.125893, 5e-7);
    EXPECT_NEAR(decibelToAmplitude(9.0), 2.81838, 5e-6);
}

TEST(ParamObject, ClampsAndReportsOnlyRealChanges)
{
    ParamObject p;
    p.minimum = 10.0;
    p.maximum = 800.0;
    EXPECT_EQ(p.set(0.0), 10.0);
    EXPECT_TRUE(p.touch()) << "the first value is a change";
    // 5 clamps to 10 again, which equals the value the last touch() saw, so no change is reported.
    EXPECT_EQ(p.set(5.0), 10.0);
    EXPECT_FALSE(p.touch()) << "clamping to the same value is no change";
    EXPECT_EQ(p.set(900.0), 800.0);
    EXPECT_TRUE(p.touch());
    p.value = nan; // a NaN never equals the last value
    EXPECT_TRUE(p.touch());
    // NaN != NaN, so every touch() on a NaN value keeps reporting a change.
    EXPECT_TRUE(p.touch());
}

} // namespace
