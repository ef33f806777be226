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

// The portable SIMD form, wherever the compiler has generic vectors.
#if defined(LUMASIL_DOUBLE_PAIR_VECTOR)
#define LUMASIL_KERNEL_PORTABLE 1
#else
#define LUMASIL_KERNEL_PORTABLE 0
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
#if LUMASIL_KERNEL_PORTABLE
LUMASIL_DECLARE_KERNEL(PortableKernel)
#endif
#if LUMASIL_KERNEL_SSE2
LUMASIL_DECLARE_KERNEL(Sse2Kernel)
#endif
#if LUMASIL_KERNEL_AVX2
LUMASIL_DECLARE_KERNEL(Avx2Kernel)
#endif

#undef LUMASIL_DECLARE_KERNEL

// For forms that read the modulation taps one at a time.
struct TapsOneByOne
{
    template <typename Taps>
    static void readTaps(const Taps& taps, double phase, double depth, double* out)
    {
        taps.readEach(phase, depth, out);
    }
};

// A kernel's entry points: the blocks' loops compiled with `Form`. For the kernel files, which
// include the loops' headers.
#define LUMASIL_DEFINE_KERNEL(name, Form)                                                          \
    namespace name                                                                                 \
    {                                                                                              \
    void processTank(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,   \
                     double* decay, std::size_t n)                                                 \
    {                                                                                              \
        TankLoop<Form>::process(tank, x1, x2, wet1, wet2, decay, n);                               \
    }                                                                                              \
    void processInputDiffuser(InputDiffuser& diffuser, const double* a, const double* b,           \
                              double* out1, double* out2, std::size_t n)                           \
    {                                                                                              \
        InputDiffuserLoop<Form>::process(diffuser, a, b, out1, out2, n);                           \
    }                                                                                              \
    }

} // namespace PatchEngine
