#pragma once

// The tank's graph: what one sample does, from the inputs of the two halves through their
// sections to the wet outputs and the feedback each half sends into the other. It is written
// once, here. The compiled forms (kernels/TankLoop.h) run it on their own number types and delay
// lines, and the test model runs it over delay lines of its own.

#include "engine/maths/Maths.h"
#include "patch/blocks/kernels/DoublePair.h"

#include <cmath>
#include <cstddef>

namespace PatchEngine
{

// The sections of each half, in signal order. Their lengths, modulation taps and gains are in
// TankSections::sections (Tank.h).
namespace TankSections
{
enum Section : std::size_t
{
    inputAllpass1,
    inputAllpass2,
    delay1,
    delay2,
    middleAllpass1,
    middleAllpass2,
    delay3,
    delay4,
    loopAllpass, // sets the length of the whole loop
    trailingAllpass1,
    trailingAllpass2, // feeds the wet output and the crossover
    count
};
} // namespace TankSections

// The graph's state between samples, both halves side by side (lane 0 half 1, lane 1 half 2).
template <typename Pair>
struct TankGraphState
{
    Pair damped;           // one-pole damping of the other half's feedback
    Pair feedback;         // the feedback each half sent, previous sample
    Pair crossoverAllpass; // first-order allpass of the crossover
    Pair low1;             // first trapezoidal low-pass
    Pair low2;             // second trapezoidal low-pass
};

// tanh on each lane.
template <typename Pair>
LUMASIL_ALWAYS_INLINE inline Pair saturate(Pair x)
{
    return Pair(Maths::tanh(x.lane0()), Maths::tanh(x.lane1()));
}

// The feedback of a held loop, on each lane: as it is up to a knee, then bent smoothly towards
// 1, so that a loop of gain 1 keeps its level and yet cannot grow without bound.
template <typename Pair>
LUMASIL_ALWAYS_INLINE inline Pair limitHeld(Pair x)
{
    auto lane = [](double v)
    {
        constexpr double knee = 0.5;
        const double a = std::fabs(v);
        if (a <= knee)
            return v;
        const double bent = knee + (1 - knee) * Maths::tanh((a - knee) / (1 - knee));
        return v < 0 ? -bent : bent;
    };
    return Pair(lane(x.lane0()), lane(x.lane1()));
}

// One sample through both halves side by side. `run` runs a section of both halves on their
// lines: run.allpass(section, x), run.delay(section, x) and run.loopAllpass(x), the allpass whose
// line is read a second time. `c` holds what the block's settings give: the damping and
// crossover coefficients, the loop gain and the bass gain (the loop gain of the low band), the
// input gain and the wet output's weights. Returns the wet output.
template <typename Pair, typename Run, typename Coefficients>
LUMASIL_ALWAYS_INLINE inline Pair tankGraph(Run& run, const Coefficients& c,
                                            TankGraphState<Pair>& state, Pair in)
{
    using namespace TankSections;

    // Cross-feed: each half takes the other's feedback of the previous sample, damped.
    const Pair crossed = state.feedback.swapped();
    state.damped = (state.damped - crossed) * c.damping + crossed;
    const Pair input = in * c.inputGain + state.damped;

    // Input diffusion, then two delays; the wet output takes the first one's.
    Pair y = run.allpass(inputAllpass1, input);
    y = run.allpass(inputAllpass2, y);
    const Pair delay1Out = run.delay(delay1, y);
    const Pair delay2Out = run.delay(delay2, delay1Out);

    // Middle diffusion, then two delays; the wet output takes the first one's.
    y = run.allpass(middleAllpass1, delay2Out);
    y = run.allpass(middleAllpass2, y);
    const Pair delay3Out = run.delay(delay3, y);
    const Pair delay4Out = run.delay(delay4, delay3Out);

    // The loop allpass, then two allpasses read that much shorter than it.
    y = run.loopAllpass(delay4Out);
    y = run.allpass(trailingAllpass1, y);
    const Pair last = run.allpass(trailingAllpass2, y);

    // Wet output: the two delays and the last allpass.
    const Pair wet = c.wetFromDelay1 * delay1Out + c.wetFromDelay3 * delay3Out +
                     c.wetFromTrailingAllpass2 * last;

    // Crossover: a first-order allpass and two trapezoidal one-poles split the band; the high
    // band is the allpass less the low band, so the two sum flat.
    const Pair w = c.allpass * state.crossoverAllpass + last;
    const Pair ap = state.crossoverAllpass - c.allpass * w;
    state.crossoverAllpass = w;
    const Pair delta1 = (last - state.low1) * c.lowpass;
    const Pair l1 = state.low1 + delta1;
    state.low1 = l1 + delta1;
    const Pair delta2 = (l1 - state.low2) * c.lowpass;
    const Pair l2 = state.low2 + delta2;
    state.low2 = l2 + delta2;

    // Feedback: the high band at the loop gain, the low band at the bass gain.
    const Pair feedback = (ap - l2) * c.loopGain + c.bassGain * l2;

    // Both outputs soft-saturated, the four tanh back to back: the calls overlap in the
    // pipeline, and little else is live across them. A held loop keeps its level instead.
    const Pair saturatedWet = saturate(wet);
    state.feedback = c.holdsLevel ? limitHeld(feedback) : saturate(feedback);
    return saturatedWet;
}

} // namespace PatchEngine
