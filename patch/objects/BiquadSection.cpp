/*
 * Runs the difference equation of BiquadSection over blocks, in four ways: one channel with one
 * coefficient set, one channel through a calculator's runs, two channels side by side with the
 * same runs, and a stereo cascade of several sections. Every path copies a section's four memory
 * values into locals, filters, and writes them back at the end, so the members are current only
 * between calls. The code takes a calculator's runs to start at ascending sample indices, the
 * first at 0, each lasting until the next run's start or until n.
 */
#include "patch/objects/BiquadSection.h"

#include <algorithm>

namespace PatchEngine
{

// Later calls without force keep the memory, so filtering carries on from block to block.
void BiquadSection::setup(bool force)
{
    if (force || !isSetUp)
    {
        reset();
        isSetUp = true;
    }
}

void BiquadSection::process(const double* in, double* out, size_t n, const BiquadCoefficients& c)
{
    // Each in[j] is read before out[j] is written, which is what lets in and out be the same
    // buffer.
    Memory m(*this);
    for (size_t j = 0; j < n; ++j)
        out[j] = m.tick(c, in[j]);
    m.store(*this);
}

void BiquadSection::process(const double* in, double* out, size_t n,
                            const CoefficientCalculator& calc)
{
    const size_t runs = calc.numRuns();
    for (size_t r = 0; r < runs; ++r)
    {
        const size_t start = calc.run(r).start;
        // The last run ends at n; for example, runs starting at 0 and 5 with n = 8 cover samples 0
        // to 4 and 5 to 7.
        const size_t end = r + 1 < runs ? calc.run(r + 1).start : n;
        process(in + start, out + start, end - start, calc.run(r).coefficients);
    }
}

void BiquadSection::processPair(BiquadSection& first, const double* inFirst, double* outFirst,
                                BiquadSection& second, const double* inSecond, double* outSecond,
                                size_t n, const CoefficientCalculator& calc)
{
    // True when two ranges of n doubles intersect. The interleaved loop writes outFirst[j] before
    // it reads inSecond at later j, so with such an overlap the channels run one after the other
    // instead, keeping each channel's reads and writes in the order of a lone process call.
    const auto overlaps = [n](const double* a, const double* b) { return a < b + n && b < a + n; };
    if (overlaps(outFirst, inSecond) || overlaps(outFirst, outSecond))
    {
        first.process(inFirst, outFirst, n, calc);
        second.process(inSecond, outSecond, n, calc);
        return;
    }

    Memory a(first), b(second);
    const size_t runs = calc.numRuns();
    for (size_t r = 0; r < runs; ++r)
    {
        const BiquadCoefficients& c = calc.run(r).coefficients;
        const size_t end = r + 1 < runs ? calc.run(r + 1).start : n;
        for (size_t j = calc.run(r).start; j < end; ++j)
        {
            // Both inputs are read before either output is written, so each channel may filter in
            // place.
            const double xa = inFirst[j];
            const double xb = inSecond[j];
            outFirst[j] = a.tick(c, xa);
            outSecond[j] = b.tick(c, xb);
        }
    }
    a.store(first);
    b.store(second);
}

#if defined(__GNUC__) || defined(__clang__)
namespace
{

// Left in lane 0, right in lane 1: each lane takes exactly the steps of
// BiquadSection::step, and with the number of sections known the memory stays
// in registers.
using Lanes = double __attribute__((vector_size(16)));

// Keeps every stage's memory for both channels in vector lanes, and passes each sample through all
// N stages before the next one. Only run 0's coefficients are used, which is why the caller comes
// here only when every stage holds one set for the block.
template <size_t N>
void cascadeBoth(BiquadSection* const* left, BiquadSection* const* right,
                 const CoefficientCalculator* const* calcs, const double* inLeft,
                 const double* inRight, double* outLeft, double* outRight, size_t n)
{
    Lanes x1[N], x2[N], y1[N], y2[N];
    BiquadCoefficients c[N];
    for (size_t i = 0; i < N; ++i)
    {
        x1[i] = Lanes{left[i]->x1, right[i]->x1};
        x2[i] = Lanes{left[i]->x2, right[i]->x2};
        y1[i] = Lanes{left[i]->y1, right[i]->y1};
        y2[i] = Lanes{left[i]->y2, right[i]->y2};
        c[i] = calcs[i]->run(0).coefficients;
    }
    for (size_t j = 0; j < n; ++j)
    {
        Lanes x = {inLeft[j], inRight[j]};
        for (size_t i = 0; i < N; ++i)
            x = BiquadSection::step(c[i], x, x1[i], x2[i], y1[i], y2[i]);
        outLeft[j] = x[0];
        outRight[j] = x[1];
    }
    for (size_t i = 0; i < N; ++i)
    {
        left[i]->x1 = x1[i][0];
        right[i]->x1 = x1[i][1];
        left[i]->x2 = x2[i][0];
        right[i]->x2 = x2[i][1];
        left[i]->y1 = y1[i][0];
        right[i]->y1 = y1[i][1];
        left[i]->y2 = y2[i][0];
        right[i]->y2 = y2[i][1];
    }
}

} // namespace
#endif

void BiquadSection::processCascade(size_t count, BiquadSection* const* left,
                                   BiquadSection* const* right,
                                   const CoefficientCalculator* const* calcs, const double* inLeft,
                                   const double* inRight, double* outLeft, double* outRight,
                                   size_t n)
{
    // A count above maxCascade makes this false, so longer cascades take the stage-after-stage
    // path.
    bool oneSetEach = count <= maxCascade;
    for (size_t i = 0; i < count && oneSetEach; ++i)
        oneSetEach = calcs[i]->heldOneSet();
#if defined(__GNUC__) || defined(__clang__)
    if (oneSetEach)
        switch (count)
        {
        case 1:
            return cascadeBoth<1>(left, right, calcs, inLeft, inRight, outLeft, outRight, n);
        case 2:
            return cascadeBoth<2>(left, right, calcs, inLeft, inRight, outLeft, outRight, n);
        case 3:
            return cascadeBoth<3>(left, right, calcs, inLeft, inRight, outLeft, outRight, n);
        case 4:
            return cascadeBoth<4>(left, right, calcs, inLeft, inRight, outLeft, outRight, n);
        default:
            break;
        }
#endif
    // No stages: the block passes through unchanged.
    if (count == 0)
    {
        std::copy_n(inLeft, n, outLeft);
        std::copy_n(inRight, n, outRight);
        return;
    }
    // Coefficients that change within the block (or no vector lanes): stage after stage, the
    // same arithmetic.
    const double* fromLeft = inLeft;
    const double* fromRight = inRight;
    for (size_t i = 0; i < count; ++i)
    {
        // From the second stage on, the input is the previous stage's output, so each later stage
        // filters the output buffers in place.
        processPair(*right[i], fromRight, outRight, *left[i], fromLeft, outLeft, n, *calcs[i]);
        fromLeft = outLeft;
        fromRight = outRight;
    }
}

} // namespace PatchEngine
