// The blocks' loops in plain C++, one double at a time in every lane, each line read where its
// section runs: the reference every other form matches bit for bit.
#include "patch/blocks/kernels/KernelForm.h"

namespace PatchEngine
{

namespace
{
struct PlainForm : TapsOneByOne
{
    using Pair = ScalarDoublePair;
    using Quad = PairQuad<ScalarDoublePair>;
    static constexpr bool readsAhead = false;
};
} // namespace

const KernelEntries* const plainKernelEntries = &KernelForm<PlainForm>::entries;

} // namespace PatchEngine
