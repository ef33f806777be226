// The blocks' loops in portable C++, one double at a time in every lane, each line read where
// its section runs: the reference every other form matches bit for bit.
#include "patch/blocks/InputDiffuserLoop.h"
#include "patch/blocks/KernelEntry.h"
#include "patch/blocks/TankLoop.h"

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

LUMASIL_DEFINE_KERNEL(PlainKernel, PlainForm)

} // namespace PatchEngine
