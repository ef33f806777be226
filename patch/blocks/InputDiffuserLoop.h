#pragma once

// The input diffuser's per-sample loop, compiled once per kernel form
// (KernelPlain.cpp, KernelSse2.cpp, KernelAvx2.cpp). Form supplies the
// two-lane type Pair, the four-lane type Quad (two consecutive samples of a
// pair, with Quad::readTwoSamples) and readsAhead, whether it may read lines
// ahead of the reference order (each line read where its section runs, one
// sample after the other) where that gives the same bits. Each kernel passes a
// form of its own, so every instantiation is its own code. The plain form keeps
// the reference order: the others are compared against it bit for bit.

#include "patch/blocks/InputDiffuser.h"
#include "patch/blocks/LockstepLine.h"
#include "patch/blocks/PairQuad.h"

#include <array>
#include <cmath>
#include <type_traits>

namespace PatchEngine
{

template <typename Form>
struct InputDiffuserLoop
{
    using Pair = typename Form::Pair;
    using Quad = typename Form::Quad;
    static constexpr std::size_t numTaps = InputDiffuser::numTaps;
    static constexpr std::size_t numSections = InputDiffuser::sectionsPerChain;

    // What one sample needs besides the lines: the smoothed size, the tap
    // values and the pre-delayed input.
    struct Sample
    {
        double size;
        double mod[numTaps];
        double x0;
    };

    static void process(InputDiffuser& d, const double* a, const double* b, double* out1,
                        double* out2, std::size_t n);

    // Section j's lines: chain A's in lane 0, chain B's in lane 1. Line is a
    // DelayLine, or a LockstepLine while the lines step together.
    template <typename Line>
    struct SectionLines
    {
        std::array<Line*, numSections> a;
        std::array<Line*, numSections> b;
    };

    // Nothing to step at the end of a sample: each DelayLine steps itself.
    struct SelfStepping
    {
        LUMASIL_ALWAYS_INLINE void step() {}
    };

    // Two consecutive samples' writes of a line whose reads for both are done
    // (lines in step write at the group's positions instead).
    LUMASIL_ALWAYS_INLINE static void writeTwo(DelayLine& line, double first, double second)
    {
        line.write(first);
        line.step();
        line.write(second);
        line.step();
    }

    template <typename Line, typename Clock>
    static void run(InputDiffuser& d, const SectionLines<Line>& lines, Clock& clock,
                    const double* a, const double* b, double* out1, double* out2, std::size_t n);
};

template <typename Form>
void InputDiffuserLoop<Form>::process(InputDiffuser& d, const double* a, const double* b,
                                      double* out1, double* out2, std::size_t n)
{
    d.lines.beginBlock();
    SectionLines<DelayLine> own;
    for (std::size_t j = 0; j < numSections; ++j)
    {
        own.a[j] = d.sections[j].lineA;
        own.b[j] = d.sections[j].lineB;
    }
    if constexpr (Form::readsAhead)
    {
        std::array<DelayLine*, 2 * numSections> group;
        for (std::size_t j = 0; j < numSections; ++j)
        {
            group[j] = own.a[j];
            group[numSections + j] = own.b[j];
        }
        LockstepPosition at;
        if (at.start(group))
        {
            const auto lockstep = lockstepLinesOf(group, at);
            SectionLines<const LockstepLine> shared;
            for (std::size_t j = 0; j < numSections; ++j)
            {
                shared.a[j] = &lockstep[j];
                shared.b[j] = &lockstep[numSections + j];
            }
            run(d, shared, at, a, b, out1, out2, n);
            at.finish(group, n);
            return;
        }
    }
    SelfStepping clock;
    run(d, own, clock, a, b, out1, out2, n);
}

template <typename Form>
template <typename Line, typename Clock>
void InputDiffuserLoop<Form>::run(InputDiffuser& d, const SectionLines<Line>& lines, Clock& clock,
                                  const double* a, const double* b, double* out1, double* out2,
                                  std::size_t n)
{
    const double sr = d.sampleRate;
    const double damping = d.damping();
    const double targetSize = d.size;
    const double targetPreDelay = d.preDelay;
    const double depth = d.modulationDepth;
    const double g = d.diffusionGain;
    const double gain = d.inputGain;
    const double phaseStep = d.phaseIncrement * d.modulationRate;

    double s = d.smoothedSize;
    double p = d.smoothedPreDelay;
    double lfo = d.phase;
    // Lane 0 is chain A, lane 1 chain B.
    Pair lowpass(d.outA.lowpass, d.outB.lowpass);
    DcBlocker blockerA = d.outA.dcBlocker;
    DcBlocker blockerB = d.outB.dcBlocker;

    const auto& sections = d.sections;
    const TapSet<numTaps> taps(d.lines.allTaps());

    // The glides, the taps and the pre-delay line of sample k. The pre-delay
    // line is read right after its write, so it runs one sample at a time.
    auto begin = [&](std::size_t k, Sample& out)
    {
        s = s + (targetSize - s) * InputDiffuser::sizeGlideRate;
        out.size = s;

        const double e = wrapLfoPhase(lfo);
        lfo = phaseStep + e;
        Form::readTaps(taps, e, depth, out.mod);

        p = p + (targetPreDelay - p) * InputDiffuser::preDelayGlideRate;

        d.preDelayLine.write(a[k] + b[k]);
        out.x0 = d.preDelayLine.read(p * sr * 0.001) * gain;
        d.preDelayLine.step();
    };

    auto delayOf = [&](const Sample& at, const InputDiffuser::SectionPair& section)
    {
        return (at.size * Pair(section.lengthMs[0], section.lengthMs[1]) +
                Pair(at.mod[section.tapA], at.mod[section.tapB])) *
               sr * 0.001;
    };

    // Damping low-pass, then a DC blocker.
    auto finish = [&](std::size_t k, Pair y)
    {
        lowpass = y + (lowpass - y) * damping;
        out1[k] = blockerA.processSample(lowpass.lane0());
        out2[k] = blockerB.processSample(lowpass.lane1());
    };

    // Canonical allpass: v = x + g*d goes into the line, y = d - g*v comes
    // out. Each line is read once per sample, so writing v right after its
    // read stores the same sample as writing all sixteen at the end.
    auto runOne = [&](std::size_t k, const Sample& at)
    {
        Pair y = at.x0;
        for (std::size_t j = 0; j < numSections; ++j)
        {
            Line& lineA = *lines.a[j];
            Line& lineB = *lines.b[j];
            const Pair dl = readPair<Pair>(lineA, lineB, delayOf(at, sections[j]));
            const Pair v = y + g * dl;
            lineA.write(v.lane0());
            lineB.write(v.lane1());
            // Each line serves one section: done for this sample.
            lineA.step();
            lineB.step();
            y = dl - g * v;
        }
        finish(k, y);
        clock.step();
    };

    constexpr bool inStep = std::is_same_v<std::remove_const_t<Line>, LockstepLine>;
    Quad longest;
    if constexpr (inStep)
        longest = Quad(clock.highest);
    Sample first, second;
    Quad t[numSections];
    const Quad rate(sr), thousandth(0.001);
    std::size_t k = 0;
    if constexpr (!Form::readsAhead)
    {
        for (; k < n; ++k)
        {
            begin(k, first);
            runOne(k, first);
        }
    }
    while (k < n)
    {
        begin(k, first);
        if (k + 1 == n)
        {
            runOne(k, first);
            break;
        }
        begin(k + 1, second);

        // Two samples side by side when no line's read of the second sample
        // can reach what the first one writes.
        // delayOf() for both samples at once, lane by lane the same steps.
        const Quad sizes(Pair(first.size), Pair(second.size));
        bool together = true;
        for (std::size_t j = 0; j < numSections; ++j)
        {
            const auto& section = sections[j];
            const Pair lengths(section.lengthMs[0], section.lengthMs[1]);
            t[j] = (sizes * Quad(lengths, lengths) +
                    Quad(first.mod[section.tapA], first.mod[section.tapB], second.mod[section.tapA],
                         second.mod[section.tapB])) *
                   rate * thousandth;
            together = together && allAtLeast(t[j], twoSampleMinDelay);
        }
        if (!together)
        {
            runOne(k, first);
            runOne(k + 1, second);
            k += 2;
            continue;
        }

        Quad y(Pair(first.x0), Pair(second.x0));
        // Lines in step all read from and write at the same positions: their loop
        // keeps its own copy, which measures faster than one loop for both kinds.
        if constexpr (inStep)
        {
            const Line& any = *lines.a[0];
            const Quad origin(Pair(any.origin()), Pair(any.nextOrigin()));
            const std::uint64_t here = clock.pos, next = (clock.pos + 1) & clock.mask;
            for (std::size_t j = 0; j < numSections; ++j)
            {
                Line& lineA = *lines.a[j];
                Line& lineB = *lines.b[j];
                const Quad dl =
                    Quad::readFourInStep(lineA, lineB, lineA, lineB, origin, longest, t[j]);
                const Quad v = y + g * dl;
                lineA.writeAt(here, v.first().lane0());
                lineB.writeAt(here, v.first().lane1());
                lineA.writeAt(next, v.second().lane0());
                lineB.writeAt(next, v.second().lane1());
                y = dl - g * v;
            }
        }
        else
            for (std::size_t j = 0; j < numSections; ++j)
            {
                Line& lineA = *lines.a[j];
                Line& lineB = *lines.b[j];
                const Quad dl = Quad::readTwoSamples(lineA, lineB, t[j]);
                const Quad v = y + g * dl;
                writeTwo(lineA, v.first().lane0(), v.second().lane0());
                writeTwo(lineB, v.first().lane1(), v.second().lane1());
                y = dl - g * v;
            }
        finish(k, y.first());
        finish(k + 1, y.second());
        clock.step();
        clock.step();
        k += 2;
    }

    d.smoothedSize = s;
    d.smoothedPreDelay = p;
    d.phase = lfo;
    d.outA = InputDiffuser::ChainOutput{lowpass.lane0(), blockerA};
    d.outB = InputDiffuser::ChainOutput{lowpass.lane1(), blockerB};
}

} // namespace PatchEngine
