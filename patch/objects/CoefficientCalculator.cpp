/*
 * Turns per-sample frequency, gain and Q into biquad coefficients, grouped in runs that each start
 * at a sample index and hold until the next. process rebuilds the runs each block, carrying the
 * last set in as run 0 and computing anew only where the inputs differ from those last used. After
 * each computation, count holds off the next interval changed samples, so the coefficients lag a
 * moving input. setup fixes interval to the block length. at finds the set for a sample, and
 * compute holds the formulas.
 */
#include "patch/objects/CoefficientCalculator.h"

#include "engine/maths/Maths.h"

#include <cmath>

namespace PatchEngine
{

CoefficientCalculator::CoefficientCalculator(FilterResponse response) : type(response)
{
    init();
}

void CoefficientCalculator::init()
{
    last = {};
    lastFrequency = 0.0;
    lastGain = 1.0;
    lastQ = 1.0;
    lastType = -1; // matches no response
    // With count at -1, the first differing sample computes at once.
    count = -1;
    interval = -1;
    isSetUp = false;
    // Keeps the run storage: re-initialising must not undo a preparation.
    if (runs.empty())
        runs.resize(1);
    runs[0] = Run{0, last};
    runCount = 1;
}

void CoefficientCalculator::resize(size_t maxBlockLength)
{
    // One run per sample at most, plus the one carried in from the previous block.
    if (runs.size() < maxBlockLength + 1)
        runs.resize(maxBlockLength + 1, Run{0, last});
}

void CoefficientCalculator::setup(bool force, uint64_t blockLength)
{
    if (force || !isSetUp)
    {
        interval = static_cast<int64_t>(blockLength);
        isSetUp = true;
    }
}

void CoefficientCalculator::process(const double* frequency, const double* gain, const double* q,
                                    size_t n, double sampleRate, bool inputsConstant)
{
    resize(n); // allocates only when called before being prepared for this length
    const int64_t t = static_cast<int64_t>(type);
    // A block whose inputs match the last ones ends up with this single run.
    runs[0] = Run{0, last};
    runCount = 1;
    if (inputsConstant && n > 0 && frequency[0] == lastFrequency &&
        (gain ? gain[0] : 1.0) == lastGain && (q ? q[0] : 1.0) == lastQ && t == lastType)
        return;
    size_t used = 1;
    for (size_t j = 0; j < n; ++j)
    {
        const double f = frequency[j];
        const double g = gain ? gain[j] : 1.0;
        const double qq = q ? q[j] : 1.0;
        if (f == lastFrequency && g == lastGain && qq == lastQ && t == lastType)
            continue;
        // For example, with interval 64, the 64 changed samples after a computation keep the
        // previous set, and the 65th computes. count carries across blocks.
        if (count > 0)
        {
            --count;
            continue;
        }
        last = compute(type, f, g, qq, sampleRate);
        lastFrequency = f;
        lastGain = g;
        lastQ = qq;
        lastType = t;
        count = interval;
        ++computeCount;
        // A change at sample 0 replaces the carried set instead of adding a run.
        if (j == 0)
            runs[0].coefficients = last;
        else
            runs[used++] = Run{j, last};
    }
    runCount = used;
}

const BiquadCoefficients& CoefficientCalculator::at(size_t j) const
{
    // Searches back from the last run, so the runs must be sorted by start. A j before every later
    // start falls to run 0.
    size_t i = runCount - 1;
    while (i > 0 && runs[i].start > j)
        --i;
    return runs[i].coefficients;
}

BiquadCoefficients CoefficientCalculator::compute(FilterResponse response, double frequency,
                                                  double gain, double q, double sampleRate)
{
    double f = frequency;
    const double nyquist = sampleRate * 0.5;
    // The frequency is kept in [1, nyquist], and Q is floored at 1e-9 so that alpha stays finite.
    if (f < 1.0)
        f = 1.0;
    if (f > nyquist)
        f = nyquist;
    const double omega = f * (6.283185307179586 / sampleRate);
    const double s = Maths::sin(omega);
    const double c = Maths::cos(omega);
    const double alpha = s * 0.5 * (1.0 / (q > 1e-9 ? q : 1e-9));

    BiquadCoefficients r;
    // A response without a case leaves every coefficient at zero.
    switch (response)
    {
    case FilterResponse::highPass:
    case FilterResponse::lowPass:
    {
        const double k = 1.0 / (1.0 + alpha);
        if (response == FilterResponse::highPass)
        {
            r.a0 = 0.5 * (1.0 + c) * k;
            r.a1 = -(1.0 + c) * k;
        }
        else
        {
            r.a0 = 0.5 * (1.0 - c) * k;
            r.a1 = (1.0 - c) * k;
        }
        r.a2 = r.a0;
        r.b1 = -2.0 * c * k;
        r.b2 = (1.0 - alpha) * k;
        break;
    }
    case FilterResponse::peaking:
    {
        // A gain of zero or below sets a and b to 0, which makes k = 1 and a0 = a2 = b2 = 1.
        const double a = gain > 0.0 ? std::sqrt(gain) : 0.0;
        const double b = a != 0.0 ? 1.0 / a : 0.0;
        const double k = 1.0 / (1.0 + alpha * b);
        r.a0 = (1.0 + alpha * a) * k;
        r.a1 = -2.0 * c * k;
        r.a2 = (1.0 - alpha * a) * k;
        r.b1 = r.a1;
        r.b2 = (1.0 - alpha * b) * k;
        break;
    }
    }
    return r;
}

} // namespace PatchEngine
