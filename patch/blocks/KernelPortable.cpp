// The blocks' loops with the compiler's generic two-lane vectors: the form for processors
// without one of their own (NEON on 64-bit ARM; on x86-64 it compiles to SSE2 again).
#include "patch/blocks/InputDiffuserLoop.h"
#include "patch/blocks/KernelEntry.h"
#include "patch/blocks/TankLoop.h"

namespace PatchEngine
{
#if LUMASIL_KERNEL_PORTABLE

namespace
{
struct PortableForm : TapsOneByOne
{
    using Pair = VectorDoublePair;
    using Quad = PairQuad<VectorDoublePair>;
    static constexpr bool readsAhead = true;
};
} // namespace

LUMASIL_DEFINE_KERNEL(PortableKernel, PortableForm)

#endif

} // namespace PatchEngine
