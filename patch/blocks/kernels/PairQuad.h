#pragma once

// Four doubles as two pairs, for the kernels that run four lines, or two consecutive samples of
// two lines, side by side: lanes 0 and 1 are the first pair, lanes 2 and 3 the second. Each lane
// holds exactly the bits of plain double arithmetic.

#include "patch/blocks/kernels/DoublePair.h"

namespace PatchEngine
{

template <typename Pair>
struct PairQuad
{
    Pair lo, hi;

    PairQuad() = default;
    LUMASIL_ALWAYS_INLINE PairQuad(double v) : lo(v), hi(v) {}
    LUMASIL_ALWAYS_INLINE PairQuad(Pair first, Pair second) : lo(first), hi(second) {}
    LUMASIL_ALWAYS_INLINE PairQuad(double l0, double l1, double l2, double l3)
        : lo(l0, l1), hi(l2, l3)
    {
    }

    LUMASIL_ALWAYS_INLINE Pair first() const { return lo; }
    LUMASIL_ALWAYS_INLINE Pair second() const { return hi; }

    LUMASIL_ALWAYS_INLINE friend PairQuad operator+(PairQuad x, PairQuad y)
    {
        return {x.lo + y.lo, x.hi + y.hi};
    }
    LUMASIL_ALWAYS_INLINE friend PairQuad operator-(PairQuad x, PairQuad y)
    {
        return {x.lo - y.lo, x.hi - y.hi};
    }
    LUMASIL_ALWAYS_INLINE friend PairQuad operator*(PairQuad x, PairQuad y)
    {
        return {x.lo * y.lo, x.hi * y.hi};
    }
    LUMASIL_ALWAYS_INLINE friend PairQuad operator/(PairQuad x, PairQuad y)
    {
        return {x.lo / y.lo, x.hi / y.hi};
    }
    LUMASIL_ALWAYS_INLINE friend PairQuad atMost(PairQuad t, PairQuad highest)
    {
        return {atMost(t.lo, highest.lo), atMost(t.hi, highest.hi)};
    }

    // Whether every lane lies in [lowest, highest] (NaN does not).
    LUMASIL_ALWAYS_INLINE friend bool allWithin(PairQuad x, double lowest, double highest)
    {
        const double lanes[] = {x.lo.lane0(), x.lo.lane1(), x.hi.lane0(), x.hi.lane1()};
        bool within = true;
        for (double v : lanes)
            within = within && v >= lowest && v <= highest;
        return within;
    }

    // Whether no lane is below `bound` or NaN.
    LUMASIL_ALWAYS_INLINE friend bool allAtLeast(PairQuad x, double bound)
    {
        return allAtLeast(x.lo, bound) && allAtLeast(x.hi, bound);
    }

    // Four lines, each gathering its own samples (the window of readFour).
    template <typename Line>
    struct FourLines
    {
        const Line* line[4];
        double* floors;

        LUMASIL_ALWAYS_INLINE PairQuad gather(PairQuad r, PairQuad y[4]) const
        {
            double s[4][4];
            const PairQuad i(
                line[0]->gather(r.lo.lane0(), s[0]), line[1]->gather(r.lo.lane1(), s[1]),
                line[2]->gather(r.hi.lane0(), s[2]), line[3]->gather(r.hi.lane1(), s[3]));
            if (floors != nullptr)
            {
                floors[0] = i.lo.lane0();
                floors[1] = i.lo.lane1();
                floors[2] = i.hi.lane0();
                floors[3] = i.hi.lane1();
            }
            for (int k = 0; k < 4; ++k)
                y[k] = PairQuad(s[0][k], s[1][k], s[2][k], s[3][k]);
            return i;
        }
    };
    template <typename Line>
    LUMASIL_ALWAYS_INLINE static FourLines<Line>
    window(const Line& l0, const Line& l1, const Line& l2, const Line& l3, double* floors)
    {
        return {{&l0, &l1, &l2, &l3}, floors};
    }
    // Lines in step gain nothing here from sharing a mask.
    template <typename Line>
    LUMASIL_ALWAYS_INLINE static FourLines<Line> inStepWindow(const Line& l0, const Line& l1,
                                                              const Line& l2, const Line& l3)
    {
        return {{&l0, &l1, &l2, &l3}, nullptr};
    }
};

} // namespace PatchEngine
