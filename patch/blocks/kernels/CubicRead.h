#pragma once

// The clamped cubic read of a delay line, written once for every form of the loops: a double for
// one line, two lanes for two lines side by side, four lanes for four lines or for two lines at
// two consecutive samples. A form brings its number type, whose operations are the plain IEEE
// operations lane by lane, and its way of fetching each lane's four samples (a window); the
// clamp, the read position and the interpolation are this file's alone.
//
// A line here is DelayLine or a stand-in with the same read interface (LockstepLine):
// origin(), highestDelay(), lowestDelay() and gather(r, y), the four samples from floor(r).

#include "patch/blocks/kernels/DoublePair.h"

#include <cstdint>

namespace PatchEngine
{

// 0.1666667 is the seven-digit constant the sound was tuned with, not 1/6.
template <typename V>
LUMASIL_ALWAYS_INLINE inline V cubicInterpolate(V f, V y0, V y1, V y2, V y3)
{
    const V w0 = -0.1666667 * f * (1.0 - f) * (2.0 - f);
    const V w1 = 0.5 * (f + 1.0) * (1.0 - f) * (2.0 - f);
    const V w2 = 0.5 * f * (f + 1.0) * (2.0 - f);
    const V w3 = -0.1666667 * f * (f + 1.0) * (1.0 - f);
    return w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3;
}

// The delay t samples back from `origin` (the buffer's sample count plus the read position),
// clamped to [lowest, highest] and read with a four-point cubic. window.gather(r, y) returns
// floor(r) in every lane and puts the four samples from there into y.
template <typename V, typename Lowest, typename Window>
LUMASIL_ALWAYS_INLINE inline V clampedCubicRead(V origin, V t, const Lowest& lowest, V highest,
                                                const Window& window)
{
    t = clampDelay(t, lowest, highest);
    const V r = origin - t;
    V y[4];
    const V i = window.gather(r, y);
    return cubicInterpolate(r - i, y[0], y[1], y[2], y[3]);
}

// The lower clamp of delays the caller has checked are not below it: only the upper one applies.
struct NotBelowLowest
{
};
template <typename V>
LUMASIL_ALWAYS_INLINE inline V clampDelay(V t, NotBelowLowest, V highest)
{
    return atMost(t, highest);
}

// The lower clamp of lines' own reads: 0 for a line right behind its write head, 1 otherwise.
// Asked only where a delay is under one sample, since at one sample or more the two agree.
template <typename V, typename Lowest>
struct LowestOfLines
{
    Lowest lanes; // gives the lines' lower bounds as a V
};
template <typename V, typename Lowest>
LUMASIL_ALWAYS_INLINE inline V clampDelay(V t, const LowestOfLines<V, Lowest>& lowest, V highest)
{
    return allAtLeast(t, 1.0) ? atMost(t, highest) : clampDelay(t, lowest.lanes(), highest);
}

// The four samples from floor(r) in memory of `stride` values per frame wrapped by `mask`;
// returns floor(r). r must be finite and non-negative (a clamped read position).
LUMASIL_ALWAYS_INLINE inline double gatherFour(const double* memory, std::uint64_t stride,
                                               std::uint64_t mask, double r, double y[4])
{
    std::int64_t i = std::int64_t(r);
    if (double(i) > r)
        --i;
    const std::uint64_t base = std::uint64_t(i);
    const std::uint64_t from = base & mask;
    if (from + 3 <= mask)
    {
        // All four in a row, the usual case: one mask instead of four.
        const double* p = memory + from * stride;
        y[0] = p[0];
        y[1] = p[stride];
        y[2] = p[2 * stride];
        y[3] = p[3 * stride];
    }
    else
    {
        y[0] = memory[from * stride];
        y[1] = memory[((base + 1) & mask) * stride];
        y[2] = memory[((base + 2) & mask) * stride];
        y[3] = memory[((base + 3) & mask) * stride];
    }
    return double(i);
}

// One line's read of its own delay t.
template <typename Line>
LUMASIL_ALWAYS_INLINE inline double readLine(const Line& line, double t)
{
    struct Lowest
    {
        const Line& line;
        LUMASIL_ALWAYS_INLINE double operator()() const { return line.lowestDelay(); }
    };
    return clampedCubicRead(line.origin(), t, LowestOfLines<double, Lowest>{{line}},
                            line.highestDelay(), line);
}

// Two lines in the two lanes of a Pair, each gathering its own samples. `floors`, when given,
// receives the floor positions the reads started from.
template <typename Pair, typename Line>
struct TwoLines
{
    const Line& a;
    const Line& b;
    Pair* floors = nullptr;

    LUMASIL_ALWAYS_INLINE Pair gather(Pair r, Pair y[4]) const
    {
        double ya[4], yb[4];
        const Pair i(a.gather(r.lane0(), ya), b.gather(r.lane1(), yb));
        for (int k = 0; k < 4; ++k)
            y[k] = Pair(ya[k], yb[k]);
        if (floors != nullptr)
            *floors = i;
        return i;
    }
    LUMASIL_ALWAYS_INLINE Pair operator()() const { return Pair(a.lowestDelay(), b.lowestDelay()); }
};

// Lines a and b read side by side, lane 0 from a and lane 1 from b; each lane is what the
// line's own read would give.
template <typename Pair, typename Line>
LUMASIL_ALWAYS_INLINE inline Pair readPair(const Line& a, const Line& b, Pair t,
                                           Pair* floors = nullptr)
{
    const TwoLines<Pair, Line> lines{a, b, floors};
    return clampedCubicRead(Pair(a.origin(), b.origin()), t,
                            LowestOfLines<Pair, TwoLines<Pair, Line>>{lines},
                            Pair(a.highestDelay(), b.highestDelay()), lines);
}

// The same for delays the caller has checked are at least one sample: no lower clamp.
template <typename Pair, typename Line>
LUMASIL_ALWAYS_INLINE inline Pair readPairFromOne(const Line& a, const Line& b, Pair t)
{
    return clampedCubicRead(Pair(a.origin(), b.origin()), t, NotBelowLowest{},
                            Pair(a.highestDelay(), b.highestDelay()), TwoLines<Pair, Line>{a, b});
}

// Four lines in the four lanes of a Quad, lane i from line i reading back from origin i, for
// delays of at least one sample in every lane. Quad::window(l0, l1, l2, l3, floors) fetches the
// samples; `floors`, when given, receives the floor positions the reads started from.
template <typename Quad, typename Line>
LUMASIL_ALWAYS_INLINE inline Quad readFour(const Line& l0, const Line& l1, const Line& l2,
                                           const Line& l3, Quad origin, Quad t,
                                           double* floors = nullptr)
{
    return clampedCubicRead(
        origin, t, NotBelowLowest{},
        Quad(l0.highestDelay(), l1.highestDelay(), l2.highestDelay(), l3.highestDelay()),
        Quad::window(l0, l1, l2, l3, floors));
}

// The shortest delay, in samples, at which a line can be read for two consecutive samples
// before the first of them writes: a read at t > 4 stays clear of the four samples the cubic
// read of the next sample could reach.
constexpr double twoSampleMinDelay = 5.0;

// Lines a (lanes 0, 2) and b (lanes 1, 3) read at delays t, lanes 2 and 3 one step() later
// than now. Exact only where t >= twoSampleMinDelay in every lane: then neither read of the
// later sample reaches the sample the earlier one writes, and the lower clamp cannot apply.
template <typename Quad, typename Line>
LUMASIL_ALWAYS_INLINE inline Quad readTwoSamples(const Line& a, const Line& b, Quad t)
{
    return readFour(a, b, a, b, Quad(a.origin(), b.origin(), a.nextOrigin(), b.nextOrigin()), t);
}

// readFour for lines that step together (LockstepLine), from the group's common origin and
// longest delay: Quad::inStepWindow may use that every lane wraps at the same mask.
template <typename Quad, typename Line>
LUMASIL_ALWAYS_INLINE inline Quad readFourInStep(const Line& l0, const Line& l1, const Line& l2,
                                                 const Line& l3, Quad origin, Quad highest, Quad t)
{
    return clampedCubicRead(origin, t, NotBelowLowest{}, highest,
                            Quad::inStepWindow(l0, l1, l2, l3));
}

} // namespace PatchEngine
