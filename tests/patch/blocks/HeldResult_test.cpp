#include "patch/blocks/HeldResult.h"

#include <gtest/gtest.h>

#include <limits>

using namespace PatchEngine;

// A held result is computed again exactly when the inputs' bits differ from the last
// computation's: equal numbers with other bits (the zeros' signs) count as a change, since the
// functions behind it may tell them apart.
TEST(HeldResult, ComputesAgainOnlyWhenAnInputsBitsChange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Step
    {
        double a, b;
        bool computes;
    };
    const Step steps[] = {
        {1.0, 2.0, true},  // the first time
        {1.0, 2.0, false}, // the same settings
        {1.0, 3.0, true},  // one input moved
        {0.0, 3.0, true},  {-0.0, 3.0, true}, {-0.0, 3.0, false},
        {nan, 3.0, true},  {nan, 3.0, false}, // the same NaN's bits
        {1.0, 2.0, true},
    };
    HeldResult<double, 2> held;
    int computations = 0;
    for (const Step& step : steps)
    {
        const int before = computations;
        const double got = held.get({step.a, step.b},
                                    [&]
                                    {
                                        ++computations;
                                        return step.a + step.b;
                                    });
        EXPECT_EQ(computations - before, step.computes ? 1 : 0) << step.a << ", " << step.b;
        if (step.a == step.a)
        {
            EXPECT_EQ(got, step.a + step.b);
        }
    }
}
