#pragma once

// The input diffuser's per-sample loop, for every form (KernelForm.h). The two chains run side
// by side in the two lanes of a pair; chain() is the one allpass chain every form runs. The
// plain form runs one sample at a time in the reference order; the others run two consecutive
// samples in the four lanes of a quad wherever no line's read of the second sample can reach
// what the first one writes.

#include "patch/blocks/InputDiffuser.h"
#include "patch/blocks/kernels/CubicRead.h"
#include "patch/blocks/kernels/LockstepLine.h"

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

    // Canonical allpass: v = x + g*d goes into the line, y = d - g*v comes
    // out. Each line is read once per sample, so writing v right after its
    // read stores the same sample as writing all sixteen at the end. V holds
    // one sample of both chains, or two consecutive samples (Lines says how
    // they are read and written).
    template <typename V, typename Lines>
    LUMASIL_ALWAYS_INLINE static V chain(const Lines& lines, V y, const V (&t)[numSections],
                                         double g)
    {
        for (std::size_t j = 0; j < numSections; ++j)
        {
            const V dl = lines.read(j, t[j]);
            const V v = y + g * dl;
            lines.write(j, v);
            y = dl - g * v;
        }
        return y;
    }

    // The delay in samples of section j for one sample (a pair) or two (a quad).
    template <typename V>
    LUMASIL_ALWAYS_INLINE static V delayOf(V size, V lengthMs, V mod, V rate)
    {
        return (size * lengthMs + mod) * rate * V(0.001);
    }

    // One sample: each line read where its section runs, then written and stepped.
    template <typename Line>
    struct OneSample
    {
        const SectionLines<Line>& lines;

        LUMASIL_ALWAYS_INLINE Pair read(std::size_t j, Pair t) const
        {
            return readPair(*lines.a[j], *lines.b[j], t);
        }
        LUMASIL_ALWAYS_INLINE void write(std::size_t j, Pair v) const
        {
            Line& lineA = *lines.a[j];
            Line& lineB = *lines.b[j];
            lineA.write(v.lane0());
            lineB.write(v.lane1());
            // Each line serves one section: done for this sample.
            lineA.step();
            lineB.step();
        }
    };

    // Two samples of lines in step: every line reads from and writes at the
    // group's positions.
    struct TwoSamplesInStep
    {
        const SectionLines<const LockstepLine>& lines;
        Quad origin, longest;
        std::uint64_t here, next;

        LUMASIL_ALWAYS_INLINE Quad read(std::size_t j, Quad t) const
        {
            const LockstepLine& lineA = *lines.a[j];
            const LockstepLine& lineB = *lines.b[j];
            return readFourInStep(lineA, lineB, lineA, lineB, origin, longest, t);
        }
        LUMASIL_ALWAYS_INLINE void write(std::size_t j, Quad v) const
        {
            lines.a[j]->writeAt(here, v.first().lane0());
            lines.b[j]->writeAt(here, v.first().lane1());
            lines.a[j]->writeAt(next, v.second().lane0());
            lines.b[j]->writeAt(next, v.second().lane1());
        }
    };

    // Two samples of lines that step on their own.
    struct TwoSamples
    {
        const SectionLines<DelayLine>& lines;

        LUMASIL_ALWAYS_INLINE Quad read(std::size_t j, Quad t) const
        {
            return readTwoSamples(*lines.a[j], *lines.b[j], t);
        }
        LUMASIL_ALWAYS_INLINE void write(std::size_t j, Quad v) const
        {
            writeTwo(*lines.a[j], v.first().lane0(), v.second().lane0());
            writeTwo(*lines.b[j], v.first().lane1(), v.second().lane1());
        }
        LUMASIL_ALWAYS_INLINE static void writeTwo(DelayLine& line, double first, double second)
        {
            line.write(first);
            line.step();
            line.write(second);
            line.step();
        }
    };

    // Nothing to step at the end of a sample: each DelayLine steps itself.
    struct SelfStepping
    {
        LUMASIL_ALWAYS_INLINE void step() {}
    };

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
        if (at.start(group.data(), group.size()))
        {
            at.prefetchWrites(group.data(), group.size(), n);
            const auto lockstep = lockstepLinesOf(group, at);
            SectionLines<const LockstepLine> shared;
            for (std::size_t j = 0; j < numSections; ++j)
            {
                shared.a[j] = &lockstep[j];
                shared.b[j] = &lockstep[numSections + j];
            }
            run(d, shared, at, a, b, out1, out2, n);
            at.finish(group.data(), group.size(), n);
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

        const double phase = wrapLfoPhase(lfo);
        lfo = phaseStep + phase;
        Form::readTaps(taps, phase, depth, out.mod);

        p = p + (targetPreDelay - p) * InputDiffuser::preDelayGlideRate;

        d.preDelayLine.write(a[k] + b[k]);
        out.x0 = d.preDelayLine.read(p * sr * 0.001) * gain;
        d.preDelayLine.step();
    };

    // Every section's delay for one sample, or for two side by side.
    auto delays = [&](auto& t, const auto&... at)
    {
        using V = std::remove_reference_t<decltype(t[0])>;
        auto lanes = [](auto... perSample)
        {
            if constexpr (sizeof...(perSample) == 1)
                return Pair(perSample...);
            else
                return Quad(perSample...);
        };
        for (std::size_t j = 0; j < numSections; ++j)
        {
            const auto& section = sections[j];
            const Pair lengths(section.lengthMs[0], section.lengthMs[1]);
            t[j] = delayOf<V>(lanes(Pair(at.size)...), lanes(((void)at, lengths)...),
                              lanes(Pair(at.mod[section.tapA], at.mod[section.tapB])...),
                              lanes(((void)at, Pair(sr))...));
        }
    };

    // Damping low-pass, then a DC blocker.
    auto finish = [&](std::size_t k, Pair y)
    {
        lowpass = y + (lowpass - y) * damping;
        out1[k] = blockerA.processSample(lowpass.lane0());
        out2[k] = blockerB.processSample(lowpass.lane1());
    };

    auto runOne = [&](std::size_t k, const Sample& at)
    {
        Pair t[numSections];
        delays(t, at);
        finish(k, chain(OneSample<Line>{lines}, Pair(at.x0), t, g));
        clock.step();
    };

    Sample first, second;
    std::size_t k = 0;
    if constexpr (!Form::readsAhead)
    {
        for (; k < n; ++k)
        {
            begin(k, first);
            runOne(k, first);
        }
    }
    constexpr bool inStep = std::is_same_v<std::remove_const_t<Line>, LockstepLine>;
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
        Quad t[numSections];
        delays(t, first, second);
        bool together = true;
        for (const Quad& delay : t)
            together = together && allAtLeast(delay, twoSampleMinDelay);
        if (!together)
        {
            runOne(k, first);
            runOne(k + 1, second);
            k += 2;
            continue;
        }

        const Quad x0(Pair(first.x0), Pair(second.x0));
        Quad y;
        if constexpr (inStep)
        {
            const LockstepLine& any = *lines.a[0];
            y = chain(TwoSamplesInStep{lines, Quad(Pair(any.origin()), Pair(any.nextOrigin())),
                                       Quad(clock.highest), clock.pos,
                                       (clock.pos + 1) & clock.mask},
                      x0, t, g);
        }
        else
            y = chain(TwoSamples{lines}, x0, t, g);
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
