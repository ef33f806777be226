// The blocks' loops in portable C++: one double at a time in every lane.
#include "patch/blocks/InputDiffuserLoop.h"
#include "patch/blocks/KernelEntry.h"
#include "patch/blocks/TankLoop.h"

namespace PatchEngine
{

namespace
{
struct PlainForm
{
    using Pair = ScalarDoublePair;
    using Quad = PairQuad<ScalarDoublePair>;
    static constexpr bool readsAhead = false;
    template <std::size_t N>
    static void readTaps(const TapSet<N>& taps, double phase, double depth, double* out)
    {
        taps.readEach(phase, depth, out);
    }
};
} // namespace

namespace PlainKernel
{

void processTank(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,
                 double* decay, std::size_t n)
{
    TankLoop<PlainForm>::process(tank, x1, x2, wet1, wet2, decay, n);
}

void processInputDiffuser(InputDiffuser& diffuser, const double* a, const double* b, double* out1,
                          double* out2, std::size_t n)
{
    InputDiffuserLoop<PlainForm>::process(diffuser, a, b, out1, out2, n);
}

} // namespace PlainKernel

} // namespace PatchEngine
