// The library's rounding: halves away from zero, exactly, with the cases where other roundings go
// wrong (adding 0.5 and truncating takes the largest value below 0.5 up to 1, rounding to even
// takes 2.5 down to 2), the sign of zero, the values beyond which everything is whole, and what
// the integer forms give where the platforms' leave it open.
#include "engine/maths/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

namespace
{
namespace Maths = PatchEngine::Maths;

template <typename Real>
struct RoundCase
{
    Real x, expected;
};

// Each case and its negative: the value, and the sign of the result (a zero keeps its sign); then
// the infinities, kept, and a NaN, which stays one.
template <typename Real, std::size_t N>
void expectRounded(const RoundCase<Real> (&cases)[N])
{
    const Real inf = std::numeric_limits<Real>::infinity();
    for (const auto& c : cases)
        for (const Real sign : {Real(1), Real(-1)})
        {
            const Real r = Maths::round(sign * c.x);
            EXPECT_EQ(r, sign * c.expected) << std::hexfloat << "round(" << sign * c.x << ")";
            EXPECT_EQ(std::signbit(r), sign < 0) << "round(" << sign * c.x << ") lost its sign";
        }
    EXPECT_EQ(Maths::round(inf), inf);
    EXPECT_EQ(Maths::round(-inf), -inf);
    EXPECT_TRUE(std::isnan(Maths::round(std::numeric_limits<Real>::quiet_NaN())));
}

TEST(MathsRounding, DoublesGoToTheNearestWholeNumberHalvesAwayFromZero)
{
    const RoundCase<double> cases[] = {
        {0.49999999999999994, 0.0}, // the largest double below 0.5
        {0.5, 1.0},
        {1.5, 2.0},
        {2.5, 3.0},
        {1.4999999999999998, 1.0},
        {2.5000000000000004, 3.0},
        {4503599627370495.5, 4503599627370496.0}, // the last half: 2^52 - 0.5
        {4503599627370497.0, 4503599627370497.0}, // beyond 2^52 everything is whole
        {1e300, 1e300},
        {5e-324, 0.0},
        {0.0, 0.0},
    };
    expectRounded(cases);
}

TEST(MathsRounding, FloatsGoToTheNearestWholeNumberHalvesAwayFromZero)
{
    const RoundCase<float> cases[] = {
        {0.49999997f, 0.0f}, // the largest float below 0.5
        {0.5f, 1.0f},
        {2.5f, 3.0f},
        {8191.5f, 8192.0f},
        {8388607.5f, 8388608.0f}, // the last half: 2^23 - 0.5
        {8388609.0f, 8388609.0f},
        {1e38f, 1e38f},
        {0.0f, 0.0f},
    };
    expectRounded(cases);
}

TEST(MathsRounding, IntegersSaturateAndANanGivesZero)
{
    using Limits = std::numeric_limits<long long>;
    struct Case
    {
        double x;
        long long expected;
    };
    const Case cases[] = {
        {0.49999999999999994, 0},
        {-0.5, -1},
        {2.5, 3},
        {48000.0 * 0.5, 24000},
        {9007199254740993.0, 9007199254740992}, // the double nearest 2^53 + 1
        {-9223372036854775808.0, Limits::min()},
        {9223372036854775808.0, Limits::max()}, // 2^63 is one beyond the largest
        {1e300, Limits::max()},
        {-1e300, Limits::min()},
        {std::numeric_limits<double>::infinity(), Limits::max()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Maths::llround(c.x), c.expected) << std::hexfloat << "llround(" << c.x << ")";
        const float f = static_cast<float>(c.x);
        if (static_cast<double>(f) == c.x || c.x != c.x)
        {
            EXPECT_EQ(Maths::llround(f), c.expected) << std::hexfloat << "llround(" << f << "f)";
        }
    }
    EXPECT_EQ(Maths::llround(0.49999997f), 0);
}
} // namespace
