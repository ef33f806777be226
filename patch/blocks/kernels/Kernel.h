#pragma once

namespace PatchEngine
{

// The compiled forms of the reverb blocks' per-sample loops. Every form gives
// the same bits; they differ only in speed. Plain is scalar C++ in the
// reference order, every other form is checked against it. Sse2 uses two-lane
// vectors (every x86-64 processor has them), Avx2 four-lane ones and is chosen
// only where the processor reports AVX2 at run time, GenericVectors the
// compiler's generic two-lane vectors: the fast form of processors without one
// of their own.
enum class Kernel
{
    Plain,
    Sse2,
    Avx2,
    GenericVectors
};

const char* kernelName(Kernel kernel);

// Whether `kernel` was compiled into this build and the processor can run it.
bool kernelSupported(Kernel kernel);

// The fastest supported form.
Kernel bestKernel();

// The form the blocks use for their next block: the forced one if any,
// otherwise bestKernel().
Kernel activeKernel();

// Makes every block use `kernel` until clearForcedKernel() (for tests and
// benchmarks). Returns false, changing nothing, when it is not supported.
bool forceKernel(Kernel kernel);
void clearForcedKernel();

} // namespace PatchEngine
