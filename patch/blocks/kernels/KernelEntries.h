#pragma once

// The entries through which the blocks call the compiled forms of their
// loops: each form's file fills in a KernelEntries, Kernel.cpp lists them by
// Kernel, and Tank::process and InputDiffuser::process call the active one.

#include "patch/blocks/kernels/DoublePair.h"
#include "patch/blocks/kernels/Kernel.h"

#include <array>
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
// Wherever the compiler has generic vectors.
#if defined(LUMASIL_DOUBLE_PAIR_VECTOR)
#define LUMASIL_KERNEL_GENERIC_VECTORS 1
#else
#define LUMASIL_KERNEL_GENERIC_VECTORS 0
#endif

namespace PatchEngine
{

class Tank;
class InputDiffuser;
class DelayLine;
class ModulationTap;

// One form of the loops: the blocks' loops, and the primitives they are built
// from, so that a test can name the piece in which a form leaves the plain one.
struct KernelEntries
{
    void (*tank)(Tank& tank, const double* x1, const double* x2, double* wet1, double* wet2,
                 double* decay, std::size_t n);
    void (*inputDiffuser)(InputDiffuser& diffuser, const double* a, const double* b, double* out1,
                          double* out2, std::size_t n);

    // Lane i of `out` is line i read t[i] samples back, as the loops read:
    // two lines side by side (any delay),
    void (*readPair)(const DelayLine& a, const DelayLine& b, const double t[2], double out[2]);
    // four lines (delays of at least one sample),
    void (*readFour)(const DelayLine* const lines[4], const double t[4], double out[4]);
    // two lines now (lanes 0, 1) and one step later (lanes 2, 3; delays of at
    // least five samples),
    void (*readTwoSamples)(const DelayLine& a, const DelayLine& b, const double t[4],
                           double out[4]);
    // four lines stepping together (delays of at least one sample); false,
    // reading nothing, where the lines cannot step together.
    bool (*readFourInStep)(DelayLine* const lines[4], const double t[4], double out[4]);
    // The modulation of the eight taps at LFO phase `phase`.
    void (*readTaps)(const std::array<ModulationTap, 8>& taps, double phase, double depth,
                     double out[8]);
};

// The entries of `kernel`, or null where this build leaves that form out.
const KernelEntries* compiledKernel(Kernel kernel);

// The entries of activeKernel().
const KernelEntries& activeKernelEntries();

// Each form's entries, defined in the form's own file; null where the build
// leaves the form out.
extern const KernelEntries* const plainKernelEntries;
extern const KernelEntries* const sse2KernelEntries;
extern const KernelEntries* const avx2KernelEntries;
extern const KernelEntries* const genericVectorsKernelEntries;

} // namespace PatchEngine
