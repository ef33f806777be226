/*
 * Chooses which compiled kernel runs the blocks' loops. bestKernel picks the most capable
 * supported kernel once, and forceKernel can override it through one atomic shared by all threads.
 * activeKernel reads that atomic on every call, so forcing or clearing applies from the next
 * lookup.
 */
#include "patch/blocks/Kernel.h"

#include "patch/blocks/KernelEntry.h"

#include <atomic>

namespace PatchEngine
{

namespace
{

// Held in forced while nothing is forced, so activeKernel falls back to bestKernel.
constexpr int notForced = -1;
std::atomic<int> forced{notForced};

bool processorHasAvx2()
{
#if LUMASIL_KERNEL_AVX2 && (defined(__GNUC__) || defined(__clang__))
    // Without AVX2 compiled in, or on other compilers, AVX2 is reported absent.
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

const char* kernelName(Kernel kernel)
{
    switch (kernel)
    {
    case Kernel::Plain:
        return "plain";
    case Kernel::Sse2:
        return "sse2";
    case Kernel::Avx2:
        return "avx2";
    case Kernel::Portable:
        return "portable";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

bool kernelSupported(Kernel kernel)
{
    switch (kernel)
    {
    case Kernel::Plain:
        return true;
    case Kernel::Sse2:
        return LUMASIL_KERNEL_SSE2 != 0;
    case Kernel::Portable:
        return LUMASIL_KERNEL_PORTABLE != 0;
    case Kernel::Avx2:
    {
        // Asked once: the answer cannot change while the process runs.
        static const bool avx2 = processorHasAvx2();
        return avx2;
    }
    }
    return false;
}

Kernel bestKernel()
{
    // Preference runs AVX2, SSE2, portable, then plain, and is fixed at the first call.
    static const Kernel best = kernelSupported(Kernel::Avx2)       ? Kernel::Avx2
                               : kernelSupported(Kernel::Sse2)     ? Kernel::Sse2
                               : kernelSupported(Kernel::Portable) ? Kernel::Portable
                                                                   : Kernel::Plain;
    return best;
}

Kernel activeKernel()
{
    const int k = forced.load(std::memory_order_relaxed);
    return k == notForced ? bestKernel() : Kernel(k);
}

bool forceKernel(Kernel kernel)
{
    // An unsupported kernel leaves any earlier forcing in place.
    if (!kernelSupported(kernel))
        return false;
    // Relaxed ordering suffices because only this int is published.
    forced.store(int(kernel), std::memory_order_relaxed);
    return true;
}

void clearForcedKernel()
{
    forced.store(notForced, std::memory_order_relaxed);
}

} // namespace PatchEngine
