// The blocks' loops with two-lane SSE2 vectors (every x86-64 processor).
#include "patch/blocks/kernels/KernelForm.h"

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

const KernelEntries* const sse2KernelEntries = &KernelForm<Sse2Form>::entries;

#else

const KernelEntries* const sse2KernelEntries = nullptr;

#endif

} // namespace PatchEngine
