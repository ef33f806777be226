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
    // `q` may be null) and filters inputs[0..1] into outputs[0..1].
    void process(const double* frequency, const double* gain, const double* q,
                 const double* const* inputs, double* const* outputs, size_t n, double sampleRate,
                 bool inputsConstant)
    {
        calculator.process(frequency, gain, q, n, sampleRate, inputsConstant);
        BiquadSection::processPair(right, inputs[1], outputs[1], left, inputs[0], outputs[0], n,
                                   calculator);
    }

    const CoefficientCalculator& getCalculator() const { return calculator; }

private:
    CoefficientCalculator calculator;
    BiquadSection left;
    BiquadSection right;
};

} // namespace PatchEngine
