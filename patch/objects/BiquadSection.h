#pragma once

#include "patch/objects/BiquadCoefficients.h"
#include "patch/objects/CoefficientCalculator.h"

#include <cstddef>

namespace PatchEngine
{

// One channel of a second-order filter; the coefficients come from outside.
class BiquadSection
{
public:
    // Clears the memory when forced or on the first set-up.
    void setup(bool force);
    void reset() { x1 = x2 = y1 = y2 = 0.0; }

    // Filters n samples with one coefficient set; in and out may be the same buffer.
    void process(const double* in, double* out, size_t n, const BiquadCoefficients& c);
    // Filters n samples with the coefficient runs the calculator produced for this block.
    void process(const double* in, double* out, size_t n, const CoefficientCalculator& calc);

    // Filters two channels with the same coefficient runs. Their recursions are independent,
    // so running them side by side lets the processor overlap them; each channel's arithmetic
    // is unchanged. Falls back to one after the other when an output overlaps the other input.
    static void processPair(BiquadSection& first, const double* inFirst, double* outFirst,
                            BiquadSection& second, const double* inSecond, double* outSecond,
                            size_t n, const CoefficientCalculator& calc);

    // Stereo through several sections in series (left[i] and right[i] with
    // calcs[i]'s runs for stage i), at most maxCascade of them: each sample
    // through every stage in turn where every stage has one coefficient set for
    // the block, otherwise stage after stage. The outputs may be the inputs.
    static constexpr size_t maxCascade = 4;
    static void processCascade(size_t count, BiquadSection* const* left,
                               BiquadSection* const* right,
                               const CoefficientCalculator* const* calcs, const double* inLeft,
                               const double* inRight, double* outLeft, double* outRight, size_t n);

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    // One step of the difference equation, on a double or on both channels in the lanes of a
    // vector (each lane the same steps); the memory moves along.
    template <typename V>
    static V step(const BiquadCoefficients& c, V x, V& x1, V& x2, V& y1, V& y2)
    {
        const V y = (c.a0 * x + c.a1 * x1) + c.a2 * x2 - (c.b1 * y1 + c.b2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // A section's memory held in locals for the length of a loop.
    struct Memory
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        Memory() = default;
        explicit Memory(const BiquadSection& s) : x1(s.x1), x2(s.x2), y1(s.y1), y2(s.y2) {}

        void store(BiquadSection& s) const
        {
            s.x1 = x1;
            s.x2 = x2;
            s.y1 = y1;
            s.y2 = y2;
        }

        double tick(const BiquadCoefficients& c, double x) { return step(c, x, x1, x2, y1, y2); }
    };

private:
    bool isSetUp = false;
};

} // namespace PatchEngine
