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
    const LinePair dl1{tank.gen_01_DL1, tank.gen_01_dlL1}, dl2{tank.gen_01_DL2, tank.gen_01_dlL2},
        dl3{tank.gen_01_DL3, tank.gen_01_dlL3}, dl4{tank.gen_01_DL4, tank.gen_01_dlL4},
        dl5{tank.gen_01_DL5, tank.gen_01_dlL5}, dl6{tank.gen_01_DL6, tank.gen_01_dlL6},
        dl7{tank.gen_01_DL7, tank.gen_01_dlL7}, dl8{tank.gen_01_DL8, tank.gen_01_dlL8},
        dl9{tank.gen_01_DL9, tank.gen_01_dlL9}, dl10{tank.gen_01_DL10, tank.gen_01_dlL10},
        dl11{tank.gen_01_DL11, tank.gen_01_dlL11};
    const Pair ms1(L::dl1[0], L::dl1[1]), ms2(L::dl2[0], L::dl2[1]), ms3(L::dl3[0], L::dl3[1]),
        ms4(L::dl4[0], L::dl4[1]), ms5(L::dl5[0], L::dl5[1]), ms6(L::dl6[0], L::dl6[1]),
        ms7(L::dl7[0], L::dl7[1]), ms8(L::dl8[0], L::dl8[1]), ms9(L::dl9[0], L::dl9[1]),
        ms10(L::dl10[0], L::dl10[1]), ms11(L::dl11[0], L::dl11[1]);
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
        readAheadMaxDelay = tank.gen_01_DL1.highestDelay();
        for (const LinePair* l :
             {&dl1, &dl2, &dl3, &dl4, &dl5, &dl6, &dl7, &dl8, &dl9, &dl10, &dl11})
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
        const Pair t1 = samples(ms1, m0);
        // DL1 and dlL1 are looked at a second time, which can differ from the
        // first read only if that read was clamped differently or saw the
        // sample just written: only while the delay is a few samples short,
        // right after start-up. DL2 and DL3, in between in the loop's order,
        // are other lines, so the second look can follow the write at once.
        const Pair lowest(tank.gen_01_DL1.lowestDelay(), tank.gen_01_dlL1.lowestDelay());
        auto lookAgain = [](DelayLine& line, double lowestBefore, double from, double t, double in)
        {
            if (lowestBefore == 1.0 && !line.mayOverlapWrite(from))
                return;
            const double again = line.read(t);
            line.overwrite(in + Tank::gainDl1 * (again - Tank::gainDl1 * in));
        };
        Pair y, d6, d8, y3;
        bool done = false;
        if constexpr (Form::readsAhead)
        {
            // Every read first, four at a time, where no read can reach a
            // sample written earlier in the same sample.
            const Pair t4 = samples(ms4, m25), t5 = samples(ms5, m32), t6 = samples(ms6, m40),
                       t7 = samples(ms7, m46), t10 = samples(ms10, m40), t11 = samples(ms11, m46),
                       t8 = samples(ms8, m50), t9 = samples(ms9, m32), t2 = t1 - samples(ms2, m12),
                       t3 = t1 - samples(ms3, m18);
            const Quad quads[] = {Quad(t4, t5), Quad(t6, t7), Quad(t10, t11),
                                  Quad(t8, t9), Quad(t1, t2), Quad(t3, t3)};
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
                const Quad d45 = readFour(dl4, dl5, quads[0]);
                const Quad d67 = readFour(dl6, dl7, quads[1]);
                const Quad d1011 = readFour(dl10, dl11, quads[2]);
                const Quad d89 = readFour(dl8, dl9, quads[3]);
                double first[4];
                const Quad d12 = readFour(dl1, dl2, quads[4], first);
                const Pair d3 = dl3.read(t3);

                y = allpassOn(dl4, Tank::gainDl4, d45.first(), q);
                y = allpassOn(dl5, Tank::gainDl5, d45.second(), y);
                d6 = delayOn(dl6, d67.first(), y);
                const Pair d7 = delayOn(dl7, d67.second(), d6);
                y = allpassOn(dl10, Tank::gainDl10, d1011.first(), d7);
                y = allpassOn(dl11, Tank::gainDl11, d1011.second(), y);
                d8 = delayOn(dl8, d89.first(), y);
                const Pair x = delayOn(dl9, d89.second(), d8);
                y = allpassOn(dl1, Tank::gainDl1, d12.first(), x,
                              [&]
                              {
                                  lookAgain(tank.gen_01_DL1, lowest.lane0(), first[0], t1.lane0(),
                                            x.lane0());
                                  lookAgain(tank.gen_01_dlL1, lowest.lane1(), first[1], t1.lane1(),
                                            x.lane1());
                              });
                y = allpassOn(dl2, Tank::gainDl2, d12.second(), y);
                y3 = allpassOn(dl3, Tank::gainDl3, d3, y);
                done = true;
            }
        }
        if (!done)
        {
            y = allpass(dl4, Tank::gainDl4, samples(ms4, m25), q);
            y = allpass(dl5, Tank::gainDl5, samples(ms5, m32), y);
            d6 = delay(dl6, samples(ms6, m40), y);
            const Pair d7 = delay(dl7, samples(ms7, m46), d6);
            y = allpass(dl10, Tank::gainDl10, samples(ms10, m40), d7);
            y = allpass(dl11, Tank::gainDl11, samples(ms11, m46), y);
            d8 = delay(dl8, samples(ms8, m50), y);
            const Pair x = delay(dl9, samples(ms9, m32), d8);
            y = allpass(dl1, Tank::gainDl1, t1, x,
                        [&](Pair first)
                        {
                            lookAgain(tank.gen_01_DL1, lowest.lane0(), first.lane0(), t1.lane0(),
                                      x.lane0());
                            lookAgain(tank.gen_01_dlL1, lowest.lane1(), first.lane1(), t1.lane1(),
                                      x.lane1());
                        });
            y = allpass(dl2, Tank::gainDl2, t1 - samples(ms2, m12), y);
            y3 = allpass(dl3, Tank::gainDl3, t1 - samples(ms3, m18), y);
        }

        const Pair wet = Tank::wetFromDl6 * d6 + Tank::wetFromDl8 * d8 + Tank::wetFromDl3 * y3;
        // Both halves' tanh back to back: the calls overlap in the pipeline.
        wet1[k] = std::tanh(wet.lane0());
        wet2[k] = std::tanh(wet.lane1());

        // First-order allpass and two trapezoidal one-poles split the band; the
        // high band is the allpass minus the low band, so the two sum flat.
        const Pair w = c.allpass * allpassState + y3;
        const Pair ap = allpassState - c.allpass * w;
        allpassState = w;
        const Pair delta1 = (y3 - low1) * c.lowpass;
        const Pair l1 = low1 + delta1;
        low1 = l1 + delta1;
        const Pair delta2 = (l1 - low2) * c.lowpass;
        const Pair l2 = low2 + delta2;
        low2 = l2 + delta2;
        const Pair saturating = (ap - l2) * c.feedback + c.bassGain * l2;
        feedbackOut = Pair(std::tanh(saturating.lane0()), std::tanh(saturating.lane1()));
    }

    // The lines that carry no signal only advance with the others.
    tank.gen_01_DL12.advance(n);
    tank.gen_01_DL13.advance(n);
    tank.gen_01_dlL12.advance(n);
    tank.gen_01_dlL13.advance(n);

    tank.s1 = size1;
    tank.s2 = size2;
    tank.phase = lfo;
    tank.half1 = Tank::Half{damped.lane0(), feedbackOut.lane0(), allpassState.lane0(), low1.lane0(),
                            low2.lane0()};
    tank.half2 = Tank::Half{damped.lane1(), feedbackOut.lane1(), allpassState.lane1(), low1.lane1(),
                            low2.lane1()};
}

} // namespace PatchEngine
