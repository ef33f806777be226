#pragma once

#include "patch/objects/BiquadCoefficients.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PatchEngine
{

enum class FilterResponse : int64_t
{
    lowPass = 0,
    highPass = 1,
    peaking = 2,
};

// Turns per-sample frequency, gain and q signals into biquad coefficients. Recomputing
// costs a sine and a cosine, so new inputs are taken up at most once per resample interval
// + 1 changed samples, and never while the inputs stay equal to the last computed ones.
//
// A block's output is a short list of runs: each run holds one coefficient set from its
// start sample to the next run's start, so filters can keep the coefficients in registers.
class CoefficientCalculator
{
public:
    struct Run
    {
        size_t start;
        BiquadCoefficients coefficients;
    };

    explicit CoefficientCalculator(FilterResponse response);

    // Restores the initial fields: the next sample computes, whatever its inputs.
    void init();
    void resize(size_t maxBlockLength);
    // Takes the block length as the resample interval when forced or on the first set-up.
    void setup(bool force, uint64_t blockLength);

    // Runs over n samples. `gain` and `q` may be null, meaning the constant 1. The caller
    // sets `inputsConstant` when every input holds one value for the whole block, which
    // lets a settled block skip the per-sample comparison.
    void process(const double* frequency, const double* gain, const double* q, size_t n,
                 double sampleRate, bool inputsConstant = false);

    size_t numRuns() const { return runCount; }
    // Whether the last block had one coefficient set from its first sample to its last.
    bool heldOneSet() const { return runCount == 1 && runs[0].start == 0; }
    const Run& run(size_t i) const { return runs[i]; }
    // The coefficients in force at sample j of the last block.
    const BiquadCoefficients& at(size_t j) const;

    const BiquadCoefficients& lastCoefficients() const { return last; }
    int64_t countdown() const { return count; }
    int64_t resampleInterval() const { return interval; }
    // How many times coefficients have been computed since creation.
    uint64_t computations() const { return computeCount; }

    static BiquadCoefficients compute(FilterResponse response, double frequency, double gain,
                                      double q, double sampleRate);

private:
    FilterResponse type;
    BiquadCoefficients last;
    double lastFrequency = 0.0;
    double lastGain = 1.0;
    double lastQ = 1.0;
    int64_t lastType = -1;
    int64_t count = -1;
    int64_t interval = -1;
    bool isSetUp = false;
    uint64_t computeCount = 0;
    std::vector<Run> runs;
    size_t runCount = 0;
};

} // namespace PatchEngine
