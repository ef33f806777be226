#include "patch/blocks/kernels/DoublePair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using namespace PatchEngine;

namespace
{

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Operands where a lane could drift from plain double arithmetic: signed
// zeros, a subnormal, overflow, infinities, NaN and inexact fractions.
const double operands[] = {0.0, -0.0, 1.0, -1.5, 0.1, 3.0, 1e-310, 1e308, -1e308, inf, -inf, nan};

bool sameBits(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Every operation of Pair, on every combination of operands in each lane, must
// give the bits of the same operation on plain doubles.
template <typename Pair>
void expectLanesArePlainDoubles(const char* pairName)
{
    struct Op
    {
        const char* name;
        Pair (*pair)(Pair, Pair);
        double (*plain)(double, double);
    };
    const Op ops[] = {
        {"+", [](Pair x, Pair y) { return x + y; }, [](double x, double y) { return x + y; }},
        {"-", [](Pair x, Pair y) { return x - y; }, [](double x, double y) { return x - y; }},
        {"*", [](Pair x, Pair y) { return x * y; }, [](double x, double y) { return x * y; }},
        {"/", [](Pair x, Pair y) { return x / y; }, [](double x, double y) { return x / y; }},
        {"constant on the left", [](Pair, Pair y) { return 0.1666667 * y; },
         [](double, double y) { return 0.1666667 * y; }},
    };
    for (const Op& op : ops)
        for (double a : operands)
            for (double b : operands)
            {
                // Lane 1 gets the operands the other way round, so the lanes differ.
                const Pair got = op.pair(Pair(a, b), Pair(b, a));
                EXPECT_TRUE(sameBits(got.lane0(), op.plain(a, b)) &&
                            sameBits(got.lane1(), op.plain(b, a)))
                    << pairName << ": " << a << " " << op.name << " " << b << " gave "
                    << got.lane0() << ", " << got.lane1();
            }
    for (double a : operands)
    {
        const Pair p(a, 2.0);
        EXPECT_TRUE(sameBits(p.swapped().lane0(), 2.0) && sameBits(p.swapped().lane1(), a))
            << pairName << ": swapped() must exchange the lanes";
        EXPECT_TRUE(sameBits(Pair(a).lane0(), a) && sameBits(Pair(a).lane1(), a))
            << pairName << ": a single value must fill both lanes";
    }
}

// The delay clamp as the lines define it.
double referenceClamp(double t, double lowest, double highest)
{
    if (t > highest)
        return highest;
    if (!(t >= lowest))
        return lowest;
    return t;
}

template <typename Pair>
void expectDelayClampsAsTheLines(const char* pairName)
{
    struct Case
    {
        double t, lowest, highest;
        const char* what;
    };
    const Case cases[] = {
        {0.5, 1, 48000, "below one sample"},
        {0.5, 0, 48000, "below one sample right behind the write head"},
        {-0.0, 0, 48000, "negative zero at a lower bound of zero"},
        {1, 1, 48000, "exactly the lower bound"},
        {2.75, 1, 48000, "inside the range"},
        {48000, 1, 48000, "exactly the maximum"},
        {48000.5, 1, 48000, "just above the maximum"},
        {inf, 1, 48000, "infinitely long"},
        {-inf, 1, 48000, "infinitely negative"},
        {nan, 1, 48000, "NaN"},
        {nan, 0, 48000, "NaN right behind the write head"},
        {0.5, 1, 0, "a line never reset has maximum 0"},
        {-3, 1, 0, "negative on a line never reset"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(pairName) + ": " + c.what);
        const double want = referenceClamp(c.t, c.lowest, c.highest);
        // Equal as numbers: a read subtracts the delay from a non-negative
        // origin, where the sign of a zero delay makes no difference.
        EXPECT_EQ(clampDelay(c.t, c.lowest, c.highest), want);
        const Pair both = clampDelay(Pair(c.t, 2.5), Pair(c.lowest, 1.0), Pair(c.highest, 3.0));
        EXPECT_EQ(both.lane0(), want);
        EXPECT_EQ(both.lane1(), 2.5) << "the other lane must keep its own delay";

        const bool atLeastOne = c.t >= 1.0;
        EXPECT_EQ(allAtLeast(Pair(c.t, 7.0), 1.0), atLeastOne);
        EXPECT_EQ(allAtLeast(Pair(7.0, c.t), 1.0), atLeastOne);
        if (atLeastOne)
        {
            // The shortcut readPair takes for delays of one sample or more.
            EXPECT_EQ(atMost(Pair(c.t, 7.0), Pair(c.highest, 5.0)).lane0(), want);
            EXPECT_EQ(atMost(Pair(7.0, c.t), Pair(5.0, c.highest)).lane1(), want);
        }
    }
}

} // namespace

TEST(DoublePair, EachLaneIsExactlyThePlainDoubleOperation)
{
    expectLanesArePlainDoubles<DoublePair>("DoublePair");
    // The portable forms, which are what other targets build.
    expectLanesArePlainDoubles<ScalarDoublePair>("ScalarDoublePair");
#if LUMASIL_DOUBLE_PAIR_VECTOR
    expectLanesArePlainDoubles<VectorDoublePair>("VectorDoublePair");
#endif
}

TEST(DoublePair, DelayClampMatchesTheLinesRule)
{
    expectDelayClampsAsTheLines<DoublePair>("DoublePair");
    expectDelayClampsAsTheLines<ScalarDoublePair>("ScalarDoublePair");
#if LUMASIL_DOUBLE_PAIR_VECTOR
    expectDelayClampsAsTheLines<VectorDoublePair>("VectorDoublePair");
#endif
}
