// The blocks' loops with the compiler's generic two-lane vectors: the form for processors
// without one of their own (NEON on 64-bit ARM; on x86-64 it compiles to SSE2 again).
#include "patch/blocks/kernels/KernelForm.h"

namespace PatchEngine
{

#if LUMASIL_KERNEL_GENERIC_VECTORS

namespace
{
struct GenericVectorsForm : TapsOneByOne
{
    using Pair = VectorDoublePair;
    using Quad = PairQuad<VectorDoublePair>;
    static constexpr bool readsAhead = true;
};
} // namespace

const KernelEntries* const genericVectorsKernelEntries = &KernelForm<GenericVectorsForm>::entries;

#else

const KernelEntries* const genericVectorsKernelEntries = nullptr;

#endif

} // namespace PatchEngine
