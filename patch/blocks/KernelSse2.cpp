// The blocks' loops with two-lane SSE2 vectors (every x86-64 processor).
#include "patch/blocks/InputDiffuserLoop.h"
#include "patch/blocks/KernelEntry.h"
#include "patch/blocks/TankLoop.h"

namespace PatchEngine
{
#if LUMASIL_KERNEL_SSE2

namespace
{
struct Sse2Form : TapsOneByOne
{
    using Pair = SseDoublePair;
    using Quad = PairQuad<SseDoublePair>;
    static constexpr bool readsAhead = true;
};
} // namespace

LUMASIL_DEFINE_KERNEL(Sse2Kernel, Sse2Form)

#endif

} // namespace PatchEngine
