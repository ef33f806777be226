#pragma once

// A form's entries (KernelEntries.h), built from its Form: for the kernel files, each of which
// defines a Form of its own in an anonymous namespace, so that every form's loops are their own
// code under their own compiler flags.
//
// A Form supplies:
//   Pair        two lanes of doubles (ScalarDoublePair, SseDoublePair, ...);
//   Quad        four lanes, with window() and inStepWindow() for the reads of CubicRead.h;
//   readsAhead  whether the loops may read lines ahead of the reference order (each line read
//               where its section runs, one sample after the other) where that gives the same
//               bits; the plain form does not;
//   readTaps(taps, phase, depth, out), the modulation of every tap of a TapSet.

#include "patch/blocks/kernels/InputDiffuserLoop.h"
#include "patch/blocks/kernels/KernelEntries.h"
#include "patch/blocks/kernels/LockstepLine.h"
#include "patch/blocks/kernels/PairQuad.h"
#include "patch/blocks/kernels/TankLoop.h"

namespace PatchEngine
{

// For forms that read the modulation taps one at a time.
struct TapsOneByOne
{
    template <typename Taps>
    LUMASIL_ALWAYS_INLINE static void readTaps(const Taps& taps, double phase, double depth,
                                               double* out)
    {
        taps.readEach(phase, depth, out);
    }
};

template <typename Form>
struct KernelForm
{
    using Pair = typename Form::Pair;
    using Quad = typename Form::Quad;

    static void storeLanes(Quad q, double out[4])
    {
        out[0] = q.first().lane0();
        out[1] = q.first().lane1();
        out[2] = q.second().lane0();
        out[3] = q.second().lane1();
    }

    static void readPair(const DelayLine& a, const DelayLine& b, const double t[2], double out[2])
    {
        const Pair r = PatchEngine::readPair(a, b, Pair(t[0], t[1]));
        out[0] = r.lane0();
        out[1] = r.lane1();
    }

    static void readFour(const DelayLine* const lines[4], const double t[4], double out[4])
    {
        const DelayLine &l0 = *lines[0], &l1 = *lines[1], &l2 = *lines[2], &l3 = *lines[3];
        storeLanes(PatchEngine::readFour(l0, l1, l2, l3,
                                         Quad(l0.origin(), l1.origin(), l2.origin(), l3.origin()),
                                         Quad(t[0], t[1], t[2], t[3])),
                   out);
    }

    static void readTwoSamples(const DelayLine& a, const DelayLine& b, const double t[4],
                               double out[4])
    {
        storeLanes(PatchEngine::readTwoSamples(a, b, Quad(t[0], t[1], t[2], t[3])), out);
    }

    static bool readFourInStep(DelayLine* const lines[4], const double t[4], double out[4])
    {
        LockstepPosition at;
        if (!at.start(lines, 4))
            return false;
        const LockstepLine l0(*lines[0], at), l1(*lines[1], at), l2(*lines[2], at),
            l3(*lines[3], at);
        storeLanes(PatchEngine::readFourInStep(l0, l1, l2, l3, Quad(l0.origin()), Quad(at.highest),
                                               Quad(t[0], t[1], t[2], t[3])),
                   out);
        return true;
    }

    static void readTaps(const std::array<ModulationTap, 8>& taps, double phase, double depth,
                         double out[8])
    {
        Form::readTaps(TapSet<8>(taps), phase, depth, out);
    }

    static constexpr KernelEntries entries = {&TankLoop<Form>::process,
                                              &InputDiffuserLoop<Form>::process,
                                              &readPair,
                                              &readFour,
                                              &readTwoSamples,
                                              &readFourInStep,
                                              &readTaps};
};

} // namespace PatchEngine
