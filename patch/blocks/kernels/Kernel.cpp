/*
 * Chooses which compiled form of the reverb loops runs. A table indexed by Kernel gives each
 * form's name and entry table. kernelSupported needs the entries to be present and, for Avx2
 * alone, the processor to report AVX2. bestKernel caches the first supported form in the order
 * Avx2, Sse2, GenericVectors, Plain. A forced form, stored atomically, overrides it until cleared.
 */
#include "patch/blocks/kernels/Kernel.h"

#include "patch/blocks/kernels/KernelEntries.h"

#include <atomic>

namespace PatchEngine
{

namespace
{

constexpr int notForced = -1;
// Holds either a Kernel value or notForced.
std::atomic<int> forced{notForced};

struct Form
{
    const char* name;
    // Points at each form's entries pointer, which compiledKernel reads on each call; a null there
    // means the form is not in this build.
    const KernelEntries* const* entries;
};

// By Kernel, in its order.
const Form forms[] = {{"plain", &plainKernelEntries},
                      {"sse2", &sse2KernelEntries},
                      {"avx2", &avx2KernelEntries},
                      {"generic vectors", &genericVectorsKernelEntries}};

const Form* formOf(Kernel kernel)
{
    const auto i = static_cast<unsigned>(kernel);
    // An out-of-range value such as Kernel(7) gives nullptr, so kernelName returns "?".
    return i < sizeof forms / sizeof forms[0] ? &forms[i] : nullptr;
}

bool processorHasAvx2()
{
#if LUMASIL_KERNEL_AVX2 && (defined(__GNUC__) || defined(__clang__))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

const char* kernelName(Kernel kernel)
{
    const Form* form = formOf(kernel);
    return form != nullptr ? form->name : "?";
}

const KernelEntries* compiledKernel(Kernel kernel)
{
    const Form* form = formOf(kernel);
    return form != nullptr ? *form->entries : nullptr;
}

bool kernelSupported(Kernel kernel)
{
    if (compiledKernel(kernel) == nullptr)
        return false;
    if (kernel != Kernel::Avx2)
        return true;
    // Asked once: the answer cannot change while the process runs.
    static const bool avx2 = processorHasAvx2();
    return avx2;
}

Kernel bestKernel()
{
    static const Kernel best = kernelSupported(Kernel::Avx2)             ? Kernel::Avx2
                               : kernelSupported(Kernel::Sse2)           ? Kernel::Sse2
                               : kernelSupported(Kernel::GenericVectors) ? Kernel::GenericVectors
                                                                         : Kernel::Plain;
    return best;
}

Kernel activeKernel()
{
    const int k = forced.load(std::memory_order_relaxed);
    // A forced value was checked by forceKernel before it was stored.
    return k == notForced ? bestKernel() : Kernel(k);
}

const KernelEntries& activeKernelEntries()
{
    // Only supported forms are ever active, and the plain form always is.
    return *compiledKernel(activeKernel());
}

bool forceKernel(Kernel kernel)
{
    if (!kernelSupported(kernel))
        return false;
    forced.store(int(kernel), std::memory_order_relaxed);
    return true;
}

void clearForcedKernel()
{
    forced.store(notForced, std::memory_order_relaxed);
}

} // namespace PatchEngine
