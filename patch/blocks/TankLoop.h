#pragma once

// The tank's per-sample loop, compiled once per kernel form (KernelPlain.cpp,
// KernelSse2.cpp, KernelAvx2.cpp). Form supplies the two-lane type Pair, the
// four-lane type Quad (with Quad::readFour) and readsAhead, whether it may
// read lines ahead of the reference order (each line read where its section
// runs) where that gives the same bits. Each kernel passes a form of its own, so every
// instantiation is its own code.

#include "patch/blocks/Tank.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PatchEngine
{

template <typename Form>
struct TankLoop
{
    using Pair = typename Form::Pair;
    using Quad = typename Form::Quad;

    // The shortest delay at which every line's read can come first in the
    // sample: a plain delay writes before it reads, and a read at more than
    // three samples cannot reach the sample just written.
    static constexpr double readAheadMinDelay = 4.0;

    // Two lines side by side: lane 0 in half 1, lane 1 in half 2.
    struct LinePair
    {
        DelayLine& half1;
        DelayLine& half2;

        LUMASIL_ALWAYS_INLINE Pair read(Pair t, Pair* first = nullptr) const
        {
            return readPair<Pair>(half1, half2, t, first);
        }
        LUMASIL_ALWAYS_INLINE void write(Pair v) const
        {
            half1.write(v.lane0());
            half2.write(v.lane1());
        }
        LUMASIL_ALWAYS_INLINE void step() const
        {
            half1.step();
            half2.step();
        }
    };

    // The tank's allpass form: the line stores x + g*y, a signal that differs
    // from the canonical form's once the delay is modulated. Each line serves
    // one section, so the section advances it once done; `afterWrite` gets a
    // last look at the lines before that, with the floor positions the read
    // started from.
    template <typename AfterWrite>
    LUMASIL_ALWAYS_INLINE static Pair allpass(const LinePair& lines, double g, Pair t, Pair x,
                                              AfterWrite&& afterWrite)
    {
        Pair first;
        const Pair d = lines.read(t, &first);
        const Pair y = d - g * x;
        lines.write(x + g * y);
        afterWrite(first);
        lines.step();
        return y;
    }

    LUMASIL_ALWAYS_INLINE static Pair allpass(const LinePair& lines, double g, Pair t, Pair x)
    {
        return allpass(lines, g, t, x, [](Pair) {});
    }

    // The allpass on a read done earlier in the sample.
    template <typename AfterWrite>
    LUMASIL_ALWAYS_INLINE static Pair allpassOn(const LinePair& lines, double g, Pair d, Pair x,
                                                AfterWrite&& afterWrite)
    {
        const Pair y = d - g * x;
        lines.write(x + g * y);
        afterWrite();
        lines.step();
        return y;
    }
    LUMASIL_ALWAYS_INLINE static Pair allpassOn(const LinePair& lines, double g, Pair d, Pair x)
    {
        return allpassOn(lines, g, d, x, [] {});
    }

    // The plain delay on a read done earlier in the sample.
    LUMASIL_ALWAYS_INLINE static Pair delayOn(const LinePair& lines, Pair d, Pair x)
    {
        lines.write(x);
        lines.step();
        return d;
    }

    // Plain delay: written first, so a read one sample back returns this very input.
    LUMASIL_ALWAYS_INLINE static Pair delay(const LinePair& lines, Pair t, Pair x)
    {
        lines.write(x);
        const Pair d = lines.read(t);
        lines.step();
        return d;
    }

    static void process(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,
                        double* decay, std::size_t n);
};

template <typename Form>
void TankLoop<Form>::process(Tank& tank, const double* x1, const double* x2, double* wet1,
                             double* wet2, double* decay, std::size_t n)
{
    using L = Tank::Lengths;
    tank.lines.beginBlock();

    const Tank::Coefficients c = tank.computeCoefficients();
    // Each section's two lines and lengths, lane 0 in half 1, lane 1 in half 2.
    const LinePair inputAllpass1{tank.half1Lines.inputAllpass1, tank.half2Lines.inputAllpass1},
        inputAllpass2{tank.half1Lines.inputAllpass2, tank.half2Lines.inputAllpass2},
        delay1{tank.half1Lines.delay1, tank.half2Lines.delay1},
        delay2{tank.half1Lines.delay2, tank.half2Lines.delay2},
        middleAllpass1{tank.half1Lines.middleAllpass1, tank.half2Lines.middleAllpass1},
        middleAllpass2{tank.half1Lines.middleAllpass2, tank.half2Lines.middleAllpass2},
        delay3{tank.half1Lines.delay3, tank.half2Lines.delay3},
        delay4{tank.half1Lines.delay4, tank.half2Lines.delay4},
        loopAllpass{tank.half1Lines.loopAllpass, tank.half2Lines.loopAllpass},
        trailingAllpass1{tank.half1Lines.trailingAllpass1, tank.half2Lines.trailingAllpass1},
        trailingAllpass2{tank.half1Lines.trailingAllpass2, tank.half2Lines.trailingAllpass2};
    const Pair inputAllpass1Ms(L::inputAllpass1[0], L::inputAllpass1[1]),
        inputAllpass2Ms(L::inputAllpass2[0], L::inputAllpass2[1]),
        delay1Ms(L::delay1[0], L::delay1[1]), delay2Ms(L::delay2[0], L::delay2[1]),
        middleAllpass1Ms(L::middleAllpass1[0], L::middleAllpass1[1]),
        middleAllpass2Ms(L::middleAllpass2[0], L::middleAllpass2[1]),
        delay3Ms(L::delay3[0], L::delay3[1]), delay4Ms(L::delay4[0], L::delay4[1]),
        loopAllpassMs(L::loopAllpass[0], L::loopAllpass[1]),
        trailingAllpass1Ms(L::trailingAllpass1[0], L::trailingAllpass1[1]),
        trailingAllpass2Ms(L::trailingAllpass2[0], L::trailingAllpass2[1]);
    const double sr = tank.sampleRate;
    const double target = tank.size;
    const double depth = tank.modulationDepth;
    const double gain = tank.inputGain;
    const double phaseStep = tank.phaseIncrement * tank.modulationRate;

    double size1 = tank.s1;
    double size2 = tank.s2;
    double lfo = tank.phase;
    // Lane 0 is half 1, lane 1 half 2.
    Pair damped(tank.half1.damped, tank.half2.damped);
    Pair feedbackOut(tank.half1.feedbackOut, tank.half2.feedbackOut);
    Pair allpassState(tank.half1.allpass, tank.half2.allpass);
    Pair low1(tank.half1.low1, tank.half2.low1);
    Pair low2(tank.half1.low2, tank.half2.low2);

    // The decay estimate depends on s1 alone: recomputed only when s1 moves.
    double decayOf = 0.0;
    double decayOfSize = std::numeric_limits<double>::quiet_NaN();

    const auto& taps = tank.lines;
    // The longest delay a read may ask for ahead of its line's write: at the
    // full length of the buffer a read reaches the write position again.
    double readAheadMaxDelay = 0;
    if constexpr (Form::readsAhead)
    {
        readAheadMaxDelay = loopAllpass.half1.highestDelay();
        for (const LinePair* l :
             {&loopAllpass, &trailingAllpass1, &trailingAllpass2, &inputAllpass1, &inputAllpass2,
              &delay1, &delay2, &delay3, &delay4, &middleAllpass1, &middleAllpass2})
            readAheadMaxDelay =
                std::min({readAheadMaxDelay, l->half1.highestDelay(), l->half2.highestDelay()});
        readAheadMaxDelay -= readAheadMinDelay;
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        // Half 1 follows a shrinking room faster than a growing one.
        size1 =
            size1 + (target - size1) * (size1 < target ? Tank::sizeRiseRate : Tank::sizeFallRate1);
        size2 = size2 + (target - size2) * Tank::sizeRiseRate;
        const Pair s(size1, size2);

        const double e = wrapLfoPhase(lfo);
        lfo = e + phaseStep;
        const double m0 = taps.tap(0)(e, depth);
        const double m12 = taps.tap(1)(e, depth);
        const double m18 = taps.tap(2)(e, depth);
        const double m25 = taps.tap(3)(e, depth);
        const double m32 = taps.tap(4)(e, depth);
        const double m40 = taps.tap(5)(e, depth);
        const double m46 = taps.tap(6)(e, depth);
        const double m50 = taps.tap(7)(e, depth);

        // Time for a loop of decayLoopMs*s1 with gain decayLoopGain*feedback to fall by 60 dB.
        if (!(size1 == decayOfSize))
        {
            decayOf =
                c.decayLog == 0 ? 0.0 : ((size1 * Tank::decayLoopMs) / 1000) * -3 / c.decayLog;
            decayOfSize = size1;
        }
        decay[k] = decayOf;

        // Each half takes the other's damped feedback of the previous sample.
        const Pair crossed = feedbackOut.swapped();
        damped = (damped - crossed) * c.damping + crossed;

        // Milliseconds to samples: multiply by the rate first, then divide.
        auto samples = [&](Pair lengths, double mod) { return ((s * lengths + mod) * sr) / 1000; };

        const Pair q = Pair(x1[k], x2[k]) * gain + damped;
        const Pair tLoop = samples(loopAllpassMs, m0);
        // The loop allpasses are looked at a second time, which can differ
        // from the first read only if that read was clamped differently or saw
        // the sample just written: only while the delay is a few samples
        // short, right after start-up. The trailing allpasses, in between in
        // the loop's order, are other lines, so the second look can follow
        // the write at once.
        const Pair lowest(loopAllpass.half1.lowestDelay(), loopAllpass.half2.lowestDelay());
        auto lookAgain = [](DelayLine& line, double lowestBefore, double from, double t, double in)
        {
            if (lowestBefore == 1.0 && !line.mayOverlapWrite(from))
                return;
            const double again = line.read(t);
            line.overwrite(in + Tank::gainLoopAllpass * (again - Tank::gainLoopAllpass * in));
        };
        Pair y, delay1Out, delay3Out, lastAllpassOut;
        bool done = false;
        if constexpr (Form::readsAhead)
        {
            // Every read first, four at a time, where no read can reach a
            // sample written earlier in the same sample.
            const Pair tInput1 = samples(inputAllpass1Ms, m25),
                       tInput2 = samples(inputAllpass2Ms, m32), tDelay1 = samples(delay1Ms, m40),
                       tDelay2 = samples(delay2Ms, m46), tMiddle1 = samples(middleAllpass1Ms, m40),
                       tMiddle2 = samples(middleAllpass2Ms, m46), tDelay3 = samples(delay3Ms, m50),
                       tDelay4 = samples(delay4Ms, m32),
                       tTrailing1 = tLoop - samples(trailingAllpass1Ms, m12),
                       tTrailing2 = tLoop - samples(trailingAllpass2Ms, m18);
            const Quad quads[] = {Quad(tInput1, tInput2),   Quad(tDelay1, tDelay2),
                                  Quad(tMiddle1, tMiddle2), Quad(tDelay3, tDelay4),
                                  Quad(tLoop, tTrailing1),  Quad(tTrailing2, tTrailing2)};
            bool ahead = true;
            for (const Quad& t : quads)
                ahead = ahead && allWithin(t, readAheadMinDelay, readAheadMaxDelay);
            if (ahead)
            {
                auto origin = [](const LinePair& a, const LinePair& b)
                {
                    return Quad(Pair(a.half1.origin(), a.half2.origin()),
                                Pair(b.half1.origin(), b.half2.origin()));
                };
                auto readFour = [&](const LinePair& a, const LinePair& b, const Quad& t,
                                    double* floors = nullptr) {
                    return Quad::readFour(a.half1, a.half2, b.half1, b.half2, origin(a, b), t,
                                          floors);
                };
                const Quad dInput = readFour(inputAllpass1, inputAllpass2, quads[0]);
                const Quad dDelay12 = readFour(delay1, delay2, quads[1]);
                const Quad dMiddle = readFour(middleAllpass1, middleAllpass2, quads[2]);
                const Quad dDelay34 = readFour(delay3, delay4, quads[3]);
                double first[4];
                const Quad dLoopTrailing1 =
                    readFour(loopAllpass, trailingAllpass1, quads[4], first);
                const Pair dTrailing2 = trailingAllpass2.read(tTrailing2);

                y = allpassOn(inputAllpass1, Tank::gainInputAllpass1, dInput.first(), q);
                y = allpassOn(inputAllpass2, Tank::gainInputAllpass2, dInput.second(), y);
                delay1Out = delayOn(delay1, dDelay12.first(), y);
                const Pair delay2Out = delayOn(delay2, dDelay12.second(), delay1Out);
                y = allpassOn(middleAllpass1, Tank::gainMiddleAllpass1, dMiddle.first(), delay2Out);
                y = allpassOn(middleAllpass2, Tank::gainMiddleAllpass2, dMiddle.second(), y);
                delay3Out = delayOn(delay3, dDelay34.first(), y);
                const Pair x = delayOn(delay4, dDelay34.second(), delay3Out);
                y = allpassOn(loopAllpass, Tank::gainLoopAllpass, dLoopTrailing1.first(), x,
                              [&]
                              {
                                  lookAgain(loopAllpass.half1, lowest.lane0(), first[0],
                                            tLoop.lane0(), x.lane0());
                                  lookAgain(loopAllpass.half2, lowest.lane1(), first[1],
                                            tLoop.lane1(), x.lane1());
                              });
                y = allpassOn(trailingAllpass1, Tank::gainTrailingAllpass1, dLoopTrailing1.second(),
                              y);
                lastAllpassOut =
                    allpassOn(trailingAllpass2, Tank::gainTrailingAllpass2, dTrailing2, y);
                done = true;
            }
        }
        if (!done)
        {
            y = allpass(inputAllpass1, Tank::gainInputAllpass1, samples(inputAllpass1Ms, m25), q);
            y = allpass(inputAllpass2, Tank::gainInputAllpass2, samples(inputAllpass2Ms, m32), y);
            delay1Out = delay(delay1, samples(delay1Ms, m40), y);
            const Pair delay2Out = delay(delay2, samples(delay2Ms, m46), delay1Out);
            y = allpass(middleAllpass1, Tank::gainMiddleAllpass1, samples(middleAllpass1Ms, m40),
                        delay2Out);
            y = allpass(middleAllpass2, Tank::gainMiddleAllpass2, samples(middleAllpass2Ms, m46),
                        y);
            delay3Out = delay(delay3, samples(delay3Ms, m50), y);
            const Pair x = delay(delay4, samples(delay4Ms, m32), delay3Out);
            y = allpass(loopAllpass, Tank::gainLoopAllpass, tLoop, x,
                        [&](Pair first)
                        {
                            lookAgain(loopAllpass.half1, lowest.lane0(), first.lane0(),
                                      tLoop.lane0(), x.lane0());
                            lookAgain(loopAllpass.half2, lowest.lane1(), first.lane1(),
                                      tLoop.lane1(), x.lane1());
                        });
            y = allpass(trailingAllpass1, Tank::gainTrailingAllpass1,
                        tLoop - samples(trailingAllpass1Ms, m12), y);
            lastAllpassOut = allpass(trailingAllpass2, Tank::gainTrailingAllpass2,
                                     tLoop - samples(trailingAllpass2Ms, m18), y);
        }

        const Pair wet = Tank::wetFromDelay1 * delay1Out + Tank::wetFromDelay3 * delay3Out +
                         Tank::wetFromTrailingAllpass2 * lastAllpassOut;
        // Both halves' tanh back to back: the calls overlap in the pipeline.
        wet1[k] = std::tanh(wet.lane0());
        wet2[k] = std::tanh(wet.lane1());

        // First-order allpass and two trapezoidal one-poles split the band; the
        // high band is the allpass minus the low band, so the two sum flat.
        const Pair w = c.allpass * allpassState + lastAllpassOut;
        const Pair ap = allpassState - c.allpass * w;
        allpassState = w;
        const Pair delta1 = (lastAllpassOut - low1) * c.lowpass;
        const Pair l1 = low1 + delta1;
        low1 = l1 + delta1;
        const Pair delta2 = (l1 - low2) * c.lowpass;
        const Pair l2 = low2 + delta2;
        low2 = l2 + delta2;
        const Pair saturating = (ap - l2) * c.feedback + c.bassGain * l2;
        feedbackOut = Pair(std::tanh(saturating.lane0()), std::tanh(saturating.lane1()));
    }

    // The lines that carry no signal only advance with the others.
    tank.half1Lines.silent1.advance(n);
    tank.half1Lines.silent2.advance(n);
    tank.half2Lines.silent1.advance(n);
    tank.half2Lines.silent2.advance(n);

    tank.s1 = size1;
    tank.s2 = size2;
    tank.phase = lfo;
    tank.half1 = Tank::Half{damped.lane0(), feedbackOut.lane0(), allpassState.lane0(), low1.lane0(),
                            low2.lane0()};
    tank.half2 = Tank::Half{damped.lane1(), feedbackOut.lane1(), allpassState.lane1(), low1.lane1(),
                            low2.lane1()};
}

} // namespace PatchEngine
