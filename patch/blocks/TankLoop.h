#pragma once

// The tank's per-sample loop, compiled once per kernel form (KernelPlain.cpp,
// KernelSse2.cpp, KernelAvx2.cpp). Form supplies the two-lane type Pair, the
// four-lane type Quad (with Quad::readFour) and readsAhead, whether it may
// read lines ahead of the reference order (each line read where its section
// runs) where that gives the same bits. Each kernel passes a form of its own, so every
// instantiation is its own code.

#include "patch/blocks/LockstepLine.h"
#include "patch/blocks/Tank.h"

#include <algorithm>
#include <array>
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

    // Two lines side by side: lane 0 in half 1, lane 1 in half 2. Line is a
    // DelayLine, or a LockstepLine while the lines step together.
    template <typename Line>
    struct LinePair
    {
        Line& half1;
        Line& half2;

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

    // The sections' lines in signal order.
    static constexpr std::size_t numSections = 11;
    static constexpr DelayLine Tank::HalfLines::*sectionOrder[numSections] = {
        &Tank::HalfLines::inputAllpass1,   &Tank::HalfLines::inputAllpass2,
        &Tank::HalfLines::delay1,          &Tank::HalfLines::delay2,
        &Tank::HalfLines::middleAllpass1,  &Tank::HalfLines::middleAllpass2,
        &Tank::HalfLines::delay3,          &Tank::HalfLines::delay4,
        &Tank::HalfLines::loopAllpass,     &Tank::HalfLines::trailingAllpass1,
        &Tank::HalfLines::trailingAllpass2};

    template <typename Line>
    struct Sections
    {
        // lineOf(half, i): the line of section i (sectionOrder) in half 0 or 1.
        template <typename LineOf>
        explicit Sections(LineOf&& lineOf)
            : inputAllpass1{lineOf(0, 0), lineOf(1, 0)}, inputAllpass2{lineOf(0, 1), lineOf(1, 1)},
              delay1{lineOf(0, 2), lineOf(1, 2)}, delay2{lineOf(0, 3), lineOf(1, 3)},
              middleAllpass1{lineOf(0, 4), lineOf(1, 4)},
              middleAllpass2{lineOf(0, 5), lineOf(1, 5)}, delay3{lineOf(0, 6), lineOf(1, 6)},
              delay4{lineOf(0, 7), lineOf(1, 7)}, loopAllpass{lineOf(0, 8), lineOf(1, 8)},
              trailingAllpass1{lineOf(0, 9), lineOf(1, 9)}, trailingAllpass2{lineOf(0, 10),
                                                                             lineOf(1, 10)}
        {
        }
        LinePair<Line> inputAllpass1, inputAllpass2, delay1, delay2, middleAllpass1, middleAllpass2,
            delay3, delay4, loopAllpass, trailingAllpass1, trailingAllpass2;
    };

    // Nothing to step at the end of a sample: each DelayLine steps itself.
    struct SelfStepping
    {
        LUMASIL_ALWAYS_INLINE void step() {}
    };

    // The tank's allpass form: the line stores x + g*y, a signal that differs
    // from the canonical form's once the delay is modulated. Each line serves
    // one section, so the section advances it once done; `afterWrite` gets a
    // last look at the lines before that, with the floor positions the read
    // started from.
    template <typename LP, typename AfterWrite>
    LUMASIL_ALWAYS_INLINE static Pair allpass(const LP& lines, double g, Pair t, Pair x,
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

    template <typename LP>
    LUMASIL_ALWAYS_INLINE static Pair allpass(const LP& lines, double g, Pair t, Pair x)
    {
        return allpass(lines, g, t, x, [](Pair) {});
    }

    // The allpass on a read done earlier in the sample.
    template <typename LP, typename AfterWrite>
    LUMASIL_ALWAYS_INLINE static Pair allpassOn(const LP& lines, double g, Pair d, Pair x,
                                                AfterWrite&& afterWrite)
    {
        const Pair y = d - g * x;
        lines.write(x + g * y);
        afterWrite();
        lines.step();
        return y;
    }
    template <typename LP>
    LUMASIL_ALWAYS_INLINE static Pair allpassOn(const LP& lines, double g, Pair d, Pair x)
    {
        return allpassOn(lines, g, d, x, [] {});
    }

    // The plain delay on a read done earlier in the sample.
    template <typename LP>
    LUMASIL_ALWAYS_INLINE static Pair delayOn(const LP& lines, Pair d, Pair x)
    {
        lines.write(x);
        lines.step();
        return d;
    }

    // Plain delay: written first, so a read one sample back returns this very input.
    template <typename LP>
    LUMASIL_ALWAYS_INLINE static Pair delay(const LP& lines, Pair t, Pair x)
    {
        lines.write(x);
        const Pair d = lines.read(t);
        lines.step();
        return d;
    }

    static void process(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,
                        double* decay, std::size_t n);

    template <typename Line, typename Clock>
    static void run(Tank& tank, const Sections<Line>& lines, Clock& clock, const double* x1,
                    const double* x2, double* wet1, double* wet2, double* decay, std::size_t n);
};

template <typename Form>
void TankLoop<Form>::process(Tank& tank, const double* x1, const double* x2, double* wet1,
                             double* wet2, double* decay, std::size_t n)
{
    tank.lines.beginBlock();
    Tank::HalfLines* halves[] = {&tank.half1Lines, &tank.half2Lines};
    bool done = false;
    if constexpr (Form::readsAhead)
    {
        std::array<DelayLine*, 2 * numSections> group;
        for (std::size_t h = 0; h < 2; ++h)
            for (std::size_t i = 0; i < numSections; ++i)
                group[h * numSections + i] = &(halves[h]->*sectionOrder[i]);
        LockstepPosition at;
        if (at.start(group))
        {
            const auto lockstep = lockstepLinesOf(group, at);
            const Sections<const LockstepLine> lines(
                [&](std::size_t h, std::size_t i) -> const LockstepLine&
                { return lockstep[h * numSections + i]; });
            run(tank, lines, at, x1, x2, wet1, wet2, decay, n);
            at.finish(group, n);
            done = true;
        }
    }
    if (!done)
    {
        const Sections<DelayLine> lines([&](std::size_t h, std::size_t i) -> DelayLine&
                                        { return halves[h]->*sectionOrder[i]; });
        SelfStepping clock;
        run(tank, lines, clock, x1, x2, wet1, wet2, decay, n);
    }

    // The lines that carry no signal only advance with the others.
    tank.half1Lines.silent1.advance(n);
    tank.half1Lines.silent2.advance(n);
    tank.half2Lines.silent1.advance(n);
    tank.half2Lines.silent2.advance(n);
}

template <typename Form>
template <typename Line, typename Clock>
void TankLoop<Form>::run(Tank& tank, const Sections<Line>& lines, Clock& clock, const double* x1,
                         const double* x2, double* wet1, double* wet2, double* decay, std::size_t n)
{
    using L = Tank::Lengths;
    const Tank::Coefficients c = tank.coefficients();
    const auto &inputAllpass1 = lines.inputAllpass1, &inputAllpass2 = lines.inputAllpass2,
               &delay1 = lines.delay1, &delay2 = lines.delay2,
               &middleAllpass1 = lines.middleAllpass1, &middleAllpass2 = lines.middleAllpass2,
               &delay3 = lines.delay3, &delay4 = lines.delay4, &loopAllpass = lines.loopAllpass,
               &trailingAllpass1 = lines.trailingAllpass1,
               &trailingAllpass2 = lines.trailingAllpass2;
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

    const TapSet<Tank::numTaps> taps(tank.lines.allTaps());
    // The longest delay a read may ask for ahead of its line's write: at the
    // full length of the buffer a read reaches the write position again.
    double readAheadMaxDelay = 0;
    if constexpr (Form::readsAhead)
    {
        readAheadMaxDelay = loopAllpass.half1.highestDelay();
        for (const LinePair<Line>* l :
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
        double mod[Tank::numTaps];
        Form::readTaps(taps, e, depth, mod);
        const double m0 = mod[0], m12 = mod[1], m18 = mod[2], m25 = mod[3], m32 = mod[4],
                     m40 = mod[5], m46 = mod[6], m50 = mod[7];

        if (!(size1 == decayOfSize))
        {
            decayOf = Tank::decayEstimate(size1, c.decayLog);
            decayOfSize = size1;
        }
        decay[k] = decayOf;

        // Each half takes the other's damped feedback of the previous sample.
        const Pair crossed = feedbackOut.swapped();
        damped = (damped - crossed) * c.damping + crossed;

        // Milliseconds to samples: multiply by the rate first, then divide.
        auto samples = [&](Pair lengths, double mod) { return ((s * lengths + mod) * sr) / 1000; };

        const Pair q = Pair(x1[k], x2[k]) * gain + damped;
        // The loop allpasses are looked at a second time, which can differ
        // from the first read only if that read was clamped differently or saw
        // the sample just written: only while the delay is a few samples
        // short, right after start-up. The trailing allpasses, in between in
        // the loop's order, are other lines, so the second look can follow
        // the write at once.
        const Pair lowest(loopAllpass.half1.lowestDelay(), loopAllpass.half2.lowestDelay());
        auto lookAgain = [](auto& line, double lowestBefore, double from, double t, double in)
        {
            if (lowestBefore == 1.0 && !line.mayOverlapWrite(from))
                return;
            const double again = line.read(t);
            line.overwrite(in + Tank::gainLoopAllpass * (again - Tank::gainLoopAllpass * in));
        };
        Pair y, delay1Out, delay3Out, lastAllpassOut;
        bool done = false;
        Pair tLoop;
        if constexpr (Form::readsAhead)
        {
            // The same delays as samples(), two sections at a time.
            const Quad rate(sr);
            auto samplesOfTwo = [&](Pair lengthsA, double modA, Pair lengthsB, double modB)
            {
                return ((Quad(s, s) * Quad(lengthsA, lengthsB) + Quad(Pair(modA), Pair(modB))) *
                        rate) /
                       Quad(1000.0);
            };
            const Quad loopAndTrailing1 = samplesOfTwo(loopAllpassMs, m0, trailingAllpass1Ms, m12);
            tLoop = loopAndTrailing1.first();
            const Pair tTrailing1 = tLoop - loopAndTrailing1.second();
            const Pair tTrailing2 = tLoop - samples(trailingAllpass2Ms, m18);
            // Every read first, four at a time, where no read can reach a
            // sample written earlier in the same sample.
            const Quad quads[] = {samplesOfTwo(inputAllpass1Ms, m25, inputAllpass2Ms, m32),
                                  samplesOfTwo(delay1Ms, m40, delay2Ms, m46),
                                  samplesOfTwo(middleAllpass1Ms, m40, middleAllpass2Ms, m46),
                                  samplesOfTwo(delay3Ms, m50, delay4Ms, m32),
                                  Quad(tLoop, tTrailing1),
                                  Quad(tTrailing2, tTrailing2)};
            bool ahead = true;
            for (const Quad& t : quads)
                ahead = ahead && allWithin(t, readAheadMinDelay, readAheadMaxDelay);
            if (ahead)
            {
                auto origin = [](const LinePair<Line>& a, const LinePair<Line>& b)
                {
                    return Quad(Pair(a.half1.origin(), a.half2.origin()),
                                Pair(b.half1.origin(), b.half2.origin()));
                };
                auto readFour = [&](const LinePair<Line>& a, const LinePair<Line>& b, const Quad& t,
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
            tLoop = samples(loopAllpassMs, m0);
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
        // The four tanh back to back: the calls overlap in the pipeline, and
        // little else is live across them.
        wet1[k] = std::tanh(wet.lane0());
        wet2[k] = std::tanh(wet.lane1());
        feedbackOut = Pair(std::tanh(saturating.lane0()), std::tanh(saturating.lane1()));
        clock.step();
    }

    tank.s1 = size1;
    tank.s2 = size2;
    tank.phase = lfo;
    tank.half1 = Tank::Half{damped.lane0(), feedbackOut.lane0(), allpassState.lane0(), low1.lane0(),
                            low2.lane0()};
    tank.half2 = Tank::Half{damped.lane1(), feedbackOut.lane1(), allpassState.lane1(), low1.lane1(),
                            low2.lane1()};
}

} // namespace PatchEngine
