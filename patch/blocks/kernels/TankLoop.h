#pragma once

// The tank's per-sample loop, for every form (KernelForm.h): the lane machinery around the one
// graph of TankGraph.h. The forms differ only in their number types and in when each line is
// read. The plain form reads each line where its section runs; the others, where no read can
// reach a sample written earlier in the same sample, read every line first, four lanes at a time,
// and then run the same graph on what they read.

#include "patch/blocks/Tank.h"
#include "patch/blocks/TankGraph.h"
#include "patch/blocks/kernels/CubicRead.h"
#include "patch/blocks/kernels/LockstepLine.h"
#include "patch/blocks/kernels/TankDelays.h"
#include "patch/blocks/kernels/Unrolled.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

namespace PatchEngine
{

template <typename Form>
struct TankLoop
{
    using Pair = typename Form::Pair;
    using Quad = typename Form::Quad;
    using Section = TankSections::Section;
    static constexpr std::size_t numSections = TankSections::count;

    // The shortest delay at which every line's read can come first in the
    // sample: a plain delay writes before it reads, and a read at more than
    // three samples cannot reach the sample just written.
    static constexpr double readAheadMinDelay = 4.0;

    // A section's two lines side by side: lane 0 in half 1, lane 1 in half 2.
    // Line is a DelayLine, or a LockstepLine while the lines step together.
    template <typename Line>
    struct LinePair
    {
        Line& half1;
        Line& half2;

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
    template <typename Line>
    using SectionLines = std::array<LinePair<Line>, numSections>;

    // A sample's writes: lines in step write at the group's position, read once for the sample.
    template <typename Line>
    struct Writes
    {
        LUMASIL_ALWAYS_INLINE explicit Writes(const LockstepPosition& at) : pos(at.pos) {}
        LUMASIL_ALWAYS_INLINE void operator()(const LinePair<Line>& l, Pair v) const
        {
            l.half1.writeAt(pos, v.lane0());
            l.half2.writeAt(pos, v.lane1());
        }
        std::uint64_t pos;
    };
    struct SelfStepping;
    template <typename Line>
    struct OwnWrites
    {
        LUMASIL_ALWAYS_INLINE explicit OwnWrites(const SelfStepping&) {}
        LUMASIL_ALWAYS_INLINE void operator()(const LinePair<Line>& l, Pair v) const { l.write(v); }
    };
    template <typename Line>
    using WritesOf = std::conditional_t<std::is_same_v<std::remove_const_t<Line>, LockstepLine>,
                                        Writes<Line>, OwnWrites<Line>>;

    // Every section's delay in samples for one sample (TankDelays.h).
    template <typename V, std::size_t PerVector>
    using Delays = typename TankDelays<Pair, Quad>::template Of<V, PerVector>;
    template <typename V, std::size_t PerVector>
    LUMASIL_ALWAYS_INLINE static Delays<V, PerVector> delaysOf(Pair size, const double* mod,
                                                               double rate)
    {
        return TankDelays<Pair, Quad>::template of<V, PerVector>(size, mod, rate);
    }

    // What the graph needs of its reads: each section's read, and for the loop
    // allpass where its read started and its lines' lower clamp.
    struct LoopRead
    {
        Pair floors;
        Pair lowest;
    };

    // Each line read where its section runs, after the writes before it in
    // the sample: the reference order.
    template <typename Line, typename D>
    struct ReadsInOrder
    {
        const SectionLines<Line>& lines;
        const D& delays;
        WritesOf<Line> write;
        LoopRead loop;

        LUMASIL_ALWAYS_INLINE Pair read(Section s)
        {
            const LinePair<Line>& l = lines[s];
            if (s != TankSections::loopAllpass)
                return readPair(l.half1, l.half2, delays.at(s));
            loop.lowest = Pair(l.half1.lowestDelay(), l.half2.lowestDelay());
            return readPair(l.half1, l.half2, delays.at(s), &loop.floors);
        }
    };

    // Every line read before the sample's first write, four lanes at a time:
    // the same numbers where every delay lies in [readAheadMinDelay, the
    // longest delay less readAheadMinDelay].
    template <typename Line>
    struct ReadsAhead
    {
        WritesOf<Line> write;
        // What was read, two sections to a quad as they were read.
        Delays<Quad, 2> d;
        LoopRead loop;

        LUMASIL_ALWAYS_INLINE Pair read(Section s) const { return d.at(s); }
    };

    template <typename Line>
    LUMASIL_ALWAYS_INLINE static ReadsAhead<Line>
    readAll(const SectionLines<Line>& lines, const Delays<Quad, 2>& delays, WritesOf<Line> write)
    {
        ReadsAhead<Line> r{write, {}, {}};
        // Lines in step share one origin.
        constexpr bool inStep = std::is_same_v<std::remove_const_t<Line>, LockstepLine>;
        const double shared = inStep ? lines[0].half1.origin() : 0.0;
        const LinePair<Line>& loop = lines[TankSections::loopAllpass];
        r.loop.lowest = Pair(loop.half1.lowestDelay(), loop.half2.lowestDelay());
        unrolled<Delays<Quad, 2>::vectors>(
            [&](auto v) LUMASIL_ALWAYS_INLINE
            {
                constexpr std::size_t a = 2 * v, b = a + 1;
                constexpr bool hasLoop =
                    a == TankSections::loopAllpass || b == TankSections::loopAllpass;
                const LinePair<Line>& la = lines[a];
                if constexpr (b < numSections)
                {
                    const LinePair<Line>& lb = lines[b];
                    double floors[4];
                    const Quad origin = inStep ? Quad(shared)
                                               : Quad(la.half1.origin(), la.half2.origin(),
                                                      lb.half1.origin(), lb.half2.origin());
                    r.d.of[v] = readFour(la.half1, la.half2, lb.half1, lb.half2, origin,
                                         delays.of[v], hasLoop ? floors : nullptr);
                    if constexpr (hasLoop)
                    {
                        constexpr std::size_t lane = a == TankSections::loopAllpass ? 0 : 2;
                        r.loop.floors = Pair(floors[lane], floors[lane + 1]);
                    }
                }
                else
                {
                    static_assert(!hasLoop,
                                  "the loop allpass's read gives its floors in four lanes");
                    const Pair d = readPairFromOne(la.half1, la.half2, delays.at(a));
                    r.d.of[v] = Quad(d, d);
                }
            });
        return r;
    }

    // The sections as the graph runs them (TankGraph.h), each on its pair of lines, read through
    // `reads`. Each line serves one section, so the section advances it once done.
    template <typename Line, typename Reads>
    struct Sections
    {
        const SectionLines<Line>& lines;
        Reads& reads;
        Pair loopDelay; // the loop allpass's delay, for its second read

        // The tank's allpass form: the line stores x + g*y, a signal that differs from the
        // canonical form's once the delay is modulated.
        LUMASIL_ALWAYS_INLINE Pair allpass(Section s, Pair x)
        {
            const double g = TankSections::sections[s].gain;
            const Pair d = reads.read(s);
            const Pair y = d - g * x;
            reads.write(lines[s], x + g * y);
            lines[s].step();
            return y;
        }

        // Plain delay: written first, so a read one sample back returns this very input.
        LUMASIL_ALWAYS_INLINE Pair delay(Section s, Pair x)
        {
            reads.write(lines[s], x);
            const Pair d = reads.read(s);
            lines[s].step();
            return d;
        }

        // The loop allpass, whose line is read a second time at the same delay once written and
        // its sample overwritten with what that read gives. The second read can differ from the
        // first only if that one was clamped differently or saw the sample just written: only
        // while the delay is a few samples short, right after start-up.
        LUMASIL_ALWAYS_INLINE Pair loopAllpass(Pair x)
        {
            constexpr Section s = TankSections::loopAllpass;
            constexpr double g = TankSections::sections[s].gain;
            const Pair d = reads.read(s);
            const Pair y = d - g * x;
            reads.write(lines[s], x + g * y);
            auto lookAgain = [](Line& line, double lowestBefore, double from, double at, double in)
            {
                if (lowestBefore == 1.0 && !line.mayOverlapWrite(from))
                    return;
                const double again = line.read(at);
                line.overwrite(in + g * (again - g * in));
            };
            const LoopRead& loop = reads.loop;
            const Pair t = loopDelay;
            lookAgain(lines[s].half1, loop.lowest.lane0(), loop.floors.lane0(), t.lane0(),
                      x.lane0());
            lookAgain(lines[s].half2, loop.lowest.lane1(), loop.floors.lane1(), t.lane1(),
                      x.lane1());
            lines[s].step();
            return y;
        }
    };
    template <typename Line, typename Reads>
    LUMASIL_ALWAYS_INLINE static Pair graph(const SectionLines<Line>& lines, Reads& reads,
                                            Pair loopDelay, const Tank::Coefficients& c,
                                            TankGraphState<Pair>& state, Pair in)
    {
        Sections<Line, Reads> sections{lines, reads, loopDelay};
        return tankGraph(sections, c, state, in);
    }

    // Nothing to step at the end of a sample: each DelayLine steps itself.
    struct SelfStepping
    {
        LUMASIL_ALWAYS_INLINE void step() {}
    };

    static void process(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,
                        double* decay, std::size_t n);

    // Inlined into process(), where the lines' addresses are known.
    template <typename Line, typename Clock>
    LUMASIL_ALWAYS_INLINE static void run(Tank& tank, const SectionLines<Line>& lines, Clock& clock,
                                          const double* x1, const double* x2, double* wet1,
                                          double* wet2, double* decay, std::size_t n);

    // The pairs of lines of every section; lineOf(h, i) is half h's line of section i.
    template <typename Line, typename LineOf, std::size_t... I>
    static SectionLines<Line> sectionLines(LineOf&& lineOf, std::index_sequence<I...>)
    {
        return {{LinePair<Line>{lineOf(0, I), lineOf(1, I)}...}};
    }
};

template <typename Form>
void TankLoop<Form>::process(Tank& tank, const double* x1, const double* x2, double* wet1,
                             double* wet2, double* decay, std::size_t n)
{
    tank.lines.beginBlock();
    // Each half's lines in signal order.
    std::array<DelayLine*, 2 * numSections> group;
    for (std::size_t i = 0; i < numSections; ++i)
    {
        group[i] = &(tank.half1Lines.*TankSections::sections[i].line);
        group[numSections + i] = &(tank.half2Lines.*TankSections::sections[i].line);
    }
    bool done = false;
    if constexpr (Form::readsAhead)
    {
        LockstepPosition at;
        if (at.start(group.data(), group.size()))
        {
            at.prefetchWrites(group.data(), group.size(), n);
            const auto lockstep = lockstepLinesOf(group, at);
            const auto lines = sectionLines<const LockstepLine>(
                [&](std::size_t h, std::size_t i) -> const LockstepLine&
                { return lockstep[h * numSections + i]; },
                std::make_index_sequence<numSections>());
            run(tank, lines, at, x1, x2, wet1, wet2, decay, n);
            at.finish(group.data(), group.size(), n);
            done = true;
        }
    }
    if (!done)
    {
        const auto lines = sectionLines<DelayLine>([&](std::size_t h, std::size_t i) -> DelayLine&
                                                   { return *group[h * numSections + i]; },
                                                   std::make_index_sequence<numSections>());
        SelfStepping clock;
        run(tank, lines, clock, x1, x2, wet1, wet2, decay, n);
    }
}

template <typename Form>
template <typename Line, typename Clock>
inline void TankLoop<Form>::run(Tank& tank, const SectionLines<Line>& lines, Clock& clock,
                                const double* x1, const double* x2, double* wet1, double* wet2,
                                double* decay, std::size_t n)
{
    Tank::Coefficients c = tank.coefficients();
    c.inputGain = tank.inputGain;
    if (tank.hold > 0)
        c = Tank::holding(c, tank.hold, tank.held.gain);
    const double sr = tank.sampleRate;
    const double target = tank.size;
    const double depth = tank.modulationDepth;
    const double phaseStep = tank.phaseIncrement * tank.modulationRate;

    double size1 = tank.smoothedSize1;
    double size2 = tank.smoothedSize2;
    double lfo = tank.phase;
    // Lane 0 is half 1, lane 1 half 2.
    const auto& h1 = tank.half1;
    const auto& h2 = tank.half2;
    TankGraphState<Pair> state{Pair(h1.damped, h2.damped), Pair(h1.feedback, h2.feedback),
                               Pair(h1.crossoverAllpass, h2.crossoverAllpass),
                               Pair(h1.low1, h2.low1), Pair(h1.low2, h2.low2)};

    // The decay estimate depends on the first size alone: recomputed only when it moves.
    double decayOf = 0.0;
    double decayOfSize = std::numeric_limits<double>::quiet_NaN();

    const TapSet<Tank::numTaps> taps(tank.lines.allTaps());
    // The longest delay a read may ask for ahead of its line's write: at the
    // full length of the buffer a read reaches the write position again.
    double readAheadMaxDelay = std::numeric_limits<double>::infinity();
    if constexpr (Form::readsAhead)
    {
        for (const LinePair<Line>& l : lines)
            readAheadMaxDelay =
                std::min({readAheadMaxDelay, l.half1.highestDelay(), l.half2.highestDelay()});
        readAheadMaxDelay -= readAheadMinDelay;
    }
    for (std::size_t k = 0; k < n; ++k)
    {
        // Half 1 follows a shrinking room faster than a growing one.
        size1 =
            size1 + (target - size1) * (size1 < target ? Tank::sizeRiseRate : Tank::sizeFallRate1);
        size2 = size2 + (target - size2) * Tank::sizeRiseRate;
        const Pair size(size1, size2);

        const double phase = wrapLfoPhase(lfo);
        lfo = phase + phaseStep;
        double mod[Tank::numTaps];
        Form::readTaps(taps, phase, depth, mod);

        if (!(size1 == decayOfSize))
        {
            decayOf = Tank::decayEstimate(size1, c.decayLog);
            decayOfSize = size1;
        }
        decay[k] = decayOf;

        const Pair in(x1[k], x2[k]);
        Pair wet;
        if constexpr (Form::readsAhead)
        {
            const auto delays = delaysOf<Quad, 2>(size, mod, sr);
            bool ahead = true;
            for (const Quad& t : delays.of)
                ahead = ahead && allWithin(t, readAheadMinDelay, readAheadMaxDelay);
            const Pair loopDelay = delays.at(TankSections::loopAllpass);
            if (ahead)
            {
                auto reads = readAll(lines, delays, WritesOf<Line>(clock));
                wet = graph(lines, reads, loopDelay, c, state, in);
            }
            else
            {
                ReadsInOrder<Line, Delays<Quad, 2>> reads{lines, delays, WritesOf<Line>(clock), {}};
                wet = graph(lines, reads, loopDelay, c, state, in);
            }
        }
        else
        {
            const auto delays = delaysOf<Pair, 1>(size, mod, sr);
            ReadsInOrder<Line, Delays<Pair, 1>> reads{lines, delays, WritesOf<Line>(clock), {}};
            wet = graph(lines, reads, delays.at(TankSections::loopAllpass), c, state, in);
        }
        wet1[k] = wet.lane0();
        wet2[k] = wet.lane1();
        clock.step();
    }

    tank.smoothedSize1 = size1;
    tank.smoothedSize2 = size2;
    tank.phase = lfo;
    tank.half1 = {state.damped.lane0(), state.feedback.lane0(), state.crossoverAllpass.lane0(),
                  state.low1.lane0(), state.low2.lane0()};
    tank.half2 = {state.damped.lane1(), state.feedback.lane1(), state.crossoverAllpass.lane1(),
                  state.low1.lane1(), state.low2.lane1()};
}

} // namespace PatchEngine
