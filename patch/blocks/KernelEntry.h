#pragma once

// The entry points of each compiled form of the blocks' loops, for the
// dispatch in Tank::process and InputDiffuser::process.

#include "patch/blocks/DoublePair.h"

#include <cstddef>

#if defined(LUMASIL_DOUBLE_PAIR_SSE2) && (defined(__GNUC__) || defined(__clang__))
#define LUMASIL_KERNEL_SSE2 1
#else
#define LUMASIL_KERNEL_SSE2 0
#endif
// Set by the build where it compiles KernelAvx2.cpp for AVX2.
#if LUMASIL_KERNEL_SSE2 && defined(LUMASIL_AVX2_KERNEL) && LUMASIL_AVX2_KERNEL
#define LUMASIL_KERNEL_AVX2 1
#else
#define LUMASIL_KERNEL_AVX2 0
#endif

namespace PatchEngine
{

class Tank;
class InputDiffuser;

#define LUMASIL_DECLARE_KERNEL(name)                                                               \
    namespace name                                                                                 \
    {                                                                                              \
    void processTank(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,   \
                     double* decay, std::size_t n);                                                \
    void processInputDiffuser(InputDiffuser& diffuser, const double* a, const double* b,           \
                              double* out1, double* out2, std::size_t n);                          \
    }

LUMASIL_DECLARE_KERNEL(PlainKernel)
#if LUMASIL_KERNEL_SSE2
LUMASIL_DECLARE_KERNEL(Sse2Kernel)
#endif
#if LUMASIL_KERNEL_AVX2
LUMASIL_DECLARE_KERNEL(Avx2Kernel)
#endif

#undef LUMASIL_DECLARE_KERNEL

} // namespace PatchEngine
