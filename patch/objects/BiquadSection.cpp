#include "patch/objects/BiquadSection.h"

namespace PatchEngine
{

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
    double sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (size_t j = 0; j < n; ++j)
    {
        const double x = in[j];
        const double y = (c.a0 * x + c.a1 * sx1) + c.a2 * sx2 - (c.b1 * sy1 + c.b2 * sy2);
        out[j] = y;
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
    }
    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
}

void BiquadSection::process(const double* in, double* out, size_t n,
                            const CoefficientCalculator& calc)
{
    const size_t runs = calc.numRuns();
    for (size_t r = 0; r < runs; ++r)
    {
        const size_t start = calc.run(r).start;
        const size_t end = r + 1 < runs ? calc.run(r + 1).start : n;
        process(in + start, out + start, end - start, calc.run(r).coefficients);
    }
}

void BiquadSection::processPair(BiquadSection& first, const double* inFirst, double* outFirst,
                                BiquadSection& second, const double* inSecond, double* outSecond,
                                size_t n, const CoefficientCalculator& calc)
{
    const auto overlaps = [n](const double* a, const double* b) { return a < b + n && b < a + n; };
    if (overlaps(outFirst, inSecond) || overlaps(outFirst, outSecond))
    {
        first.process(inFirst, outFirst, n, calc);
        second.process(inSecond, outSecond, n, calc);
        return;
    }

    double ax1 = first.x1, ax2 = first.x2, ay1 = first.y1, ay2 = first.y2;
    double bx1 = second.x1, bx2 = second.x2, by1 = second.y1, by2 = second.y2;
    const size_t runs = calc.numRuns();
    for (size_t r = 0; r < runs; ++r)
    {
        const BiquadCoefficients& c = calc.run(r).coefficients;
        const size_t end = r + 1 < runs ? calc.run(r + 1).start : n;
        for (size_t j = calc.run(r).start; j < end; ++j)
        {
            const double xa = inFirst[j];
            const double xb = inSecond[j];
            const double ya = (c.a0 * xa + c.a1 * ax1) + c.a2 * ax2 - (c.b1 * ay1 + c.b2 * ay2);
            const double yb = (c.a0 * xb + c.a1 * bx1) + c.a2 * bx2 - (c.b1 * by1 + c.b2 * by2);
            outFirst[j] = ya;
            outSecond[j] = yb;
            ax2 = ax1;
            ax1 = xa;
            ay2 = ay1;
            ay1 = ya;
            bx2 = bx1;
            bx1 = xb;
            by2 = by1;
            by1 = yb;
        }
    }
    first.x1 = ax1;
    first.x2 = ax2;
    first.y1 = ay1;
    first.y2 = ay2;
    second.x1 = bx1;
    second.x2 = bx2;
    second.y1 = by1;
    second.y2 = by2;
}

} // namespace PatchEngine
