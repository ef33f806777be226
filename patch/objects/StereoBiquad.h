#pragma once

#include "patch/objects/BiquadSection.h"
#include "patch/objects/CoefficientCalculator.h"

#include <cstddef>
#include <cstdint>

namespace PatchEngine
{

// A coefficient calculator driving one biquad section per channel: the audio
// end of every filter subpatcher.
class StereoBiquad
{
public:
    explicit StereoBiquad(FilterResponse response) : calculator(response) {}

    void init() { calculator.init(); }
    void resize(size_t maxBlockLength) { calculator.resize(maxBlockLength); }
    void setup(bool force, uint64_t blockLength)
    {
        calculator.setup(force, blockLength);
        left.setup(force);
        right.setup(force);
    }

    // Computes this block's coefficients from the control signals (`gain` and
    // `q` may be null) and filters inputs[0..1] into outputs[0..1], unless the
    // filtering is left to filterCascade().
    void process(const double* frequency, const double* gain, const double* q,
                 const double* const* inputs, double* const* outputs, size_t n, double sampleRate,
                 bool inputsConstant)
    {
        calculator.process(frequency, gain, q, n, sampleRate, inputsConstant);
        if (!cascaded)
            BiquadSection::processPair(right, inputs[1], outputs[1], left, inputs[0], outputs[0], n,
                                       calculator);
    }

    // Filters in series run by their owner in one pass: process() then only
    // computes the block's coefficients.
    void setCascaded(bool inCascade) { cascaded = inCascade; }

    // Filters left and right through `count` stages in turn, with the
    // coefficients each stage's process() computed for this block: the same
    // arithmetic as one stage after the other, each sample through every stage
    // before the next, so the stages' recursions overlap.
    static void filterCascade(StereoBiquad* const* stages, size_t count, const double* inLeft,
                              const double* inRight, double* outLeft, double* outRight, size_t n);

    // Where process() left one coefficient set for the block: filters each sample and hands it
    // to then(j, left, right) at once, so that the stages after the filter run in the same pass.
    // False, doing nothing, where the coefficients change within the block.
    template <typename Then>
    bool filterEach(const double* inLeft, const double* inRight, size_t n, Then&& then)
    {
        if (!calculator.heldOneSet())
            return false;
        const BiquadCoefficients c = calculator.run(0).coefficients;
        BiquadSection::Memory l(left), r(right);
        for (size_t j = 0; j < n; ++j)
        {
            const double yr = r.tick(c, inRight[j]);
            const double yl = l.tick(c, inLeft[j]);
            then(j, yl, yr);
        }
        l.store(left);
        r.store(right);
        return true;
    }

    const CoefficientCalculator& getCalculator() const { return calculator; }

private:
    CoefficientCalculator calculator;
    BiquadSection left;
    BiquadSection right;
    bool cascaded = false;
};

inline void StereoBiquad::filterCascade(StereoBiquad* const* stages, size_t count,
                                        const double* inLeft, const double* inRight,
                                        double* outLeft, double* outRight, size_t n)
{
    constexpr size_t most = BiquadSection::maxCascade;
    // Longer chains in parts of at most `most` stages, each part taking the last one's output.
    for (size_t first = 0; first < count; first += most)
    {
        const size_t part = count - first < most ? count - first : most;
        BiquadSection* left[most];
        BiquadSection* right[most];
        const CoefficientCalculator* calcs[most];
        for (size_t i = 0; i < part; ++i)
        {
            left[i] = &stages[first + i]->left;
            right[i] = &stages[first + i]->right;
            calcs[i] = &stages[first + i]->calculator;
        }
        BiquadSection::processCascade(part, left, right, calcs, inLeft, inRight, outLeft, outRight,
                                      n);
        inLeft = outLeft;
        inRight = outRight;
    }
}

} // namespace PatchEngine
