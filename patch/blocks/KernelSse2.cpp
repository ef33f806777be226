// The blocks' loops with two-lane SSE2 vectors (every x86-64 processor).
#include "patch/blocks/InputDiffuserLoop.h"
#include "patch/blocks/KernelEntry.h"
#include "patch/blocks/TankLoop.h"

namespace PatchEngine
{

#if LUMASIL_KERNEL_SSE2

namespace
{
struct Sse2Form
{
    using Pair = SseDoublePair;
    using Quad = PairQuad<SseDoublePair>;
    static constexpr bool readsAhead = true;
    template <std::size_t N>
    static void readTaps(const TapSet<N>& taps, double phase, double depth, double* out)
    {
        taps.readEach(phase, depth, out);
    }
};
} // namespace

namespace Sse2Kernel
{

void processTank(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,
                 double* decay, std::size_t n)
{
    TankLoop<Sse2Form>::process(tank, x1, x2, wet1, wet2, decay, n);
}

void processInputDiffuser(InputDiffuser& diffuser, const double* a, const double* b, double* out1,
                          double* out2, std::size_t n)
{
    InputDiffuserLoop<Sse2Form>::process(diffuser, a, b, out1, out2, n);
}

} // namespace Sse2Kernel

#endif

} // namespace PatchEngine
