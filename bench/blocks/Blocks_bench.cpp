/*
 * Times the input-diffuser and tank blocks of the rig on 512 frames at 48 kHz per iteration, once
 * for each of the four loop forms the benchmark argument picks. Each benchmark forces its form
 * with useKernel before it builds the Rig, so the Rig's second of warm-up already runs on that
 * form. setPerSampleCounter then releases the form and turns the iteration count into time per
 * sample. A form the processor cannot run is skipped with an error, and no Rig is built for it.
 */
#include "patch/blocks/kernels/Kernel.h"
#include "tests/patch/blocks/BlockRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace PatchEngine;

namespace
{

constexpr double sampleRate = 48000;
constexpr std::size_t blockSize = 512;

// Both blocks on the patcher's references, at the start-up settings.
struct Rig : BlockTest::BlockRig
{
    std::vector<double> a, b, out1, out2, out3;

    Rig()
        : BlockRig(sampleRate), a(blockSize), b(blockSize), out1(blockSize), out2(blockSize),
          out3(blockSize)
    {
        tank.setCrossoverFrequency(400);
        tank.setModulationDepth(0.3);
        tank.setSize(1.01);
        tank.setInputGain(1);
        tank.setLoopGain(0.55);
        tank.setDampingFrequency(12000);
        tank.setBassMultiplier(0.25);
        input.setPreDelay(20);
        input.setSize(1.01);
        input.setDampingFrequency(12000);
        input.setModulationDepth(0.3);
        input.setDiffusionGain(0.696);
        input.setInputGain(0.7);

        std::mt19937 g(1);
        std::uniform_real_distribution<double> noise(-0.5, 0.5);
        for (std::size_t k = 0; k < blockSize; ++k)
        {
            a[k] = noise(g);
            b[k] = noise(g);
        }
        // A second of signal so that the lines are full and the glides settled.
        for (int i = 0; i < 100; ++i)
        {
            input.process(a.data(), b.data(), out1.data(), out2.data(), blockSize);
            // The tank reads the diffuser's outputs in swapped order and writes its first two
            // outputs back into a and b, so after the loop the benchmarks' inputs hold the tank's
            // last block, not the noise. 100 blocks of 512 are 51200 samples, about 1.07 s at 48
            // kHz.
            tank.process(out2.data(), out1.data(), a.data(), b.data(), out3.data(), blockSize);
        }
    }
};

// Arg 0 picks the form of the loops: plain, SSE2, AVX2, portable.
bool useKernel(benchmark::State& state)
{
    const auto kernel = Kernel(state.range(0));
    state.SetLabel(kernelName(kernel));
    if (forceKernel(kernel))
        return true;
    state.SkipWithError("this processor cannot run that kernel");
    return false;
}

void setPerSampleCounter(benchmark::State& state)
{
    clearForcedKernel();
    // Iterations times 512 samples as an inverted rate gives time per sample: at 5.12 µs per
    // block, that is 10 ns.
    state.counters["time_per_sample"] =
        benchmark::Counter(double(state.iterations() * blockSize),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InputDiffuserBlock(benchmark::State& state)
{
    if (!useKernel(state))
        return;
    Rig rig;
    for (auto _ : state)
    {
        rig.input.process(rig.a.data(), rig.b.data(), rig.out1.data(), rig.out2.data(), blockSize);
        // Without these, the stores to the outputs could be dropped as unused.
        benchmark::DoNotOptimize(rig.out1.data());
        benchmark::ClobberMemory();
    }
    setPerSampleCounter(state);
}
double least(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// "min" over repetitions: the figure least disturbed by other work on a shared machine.
BENCHMARK(BM_InputDiffuserBlock)
    ->ArgName("kernel")
    ->DenseRange(0, 3)
    ->ComputeStatistics("min", least);

void BM_TankBlock(benchmark::State& state)
{
    if (!useKernel(state))
        return;
    Rig rig;
    for (auto _ : state)
    {
        rig.tank.process(rig.a.data(), rig.b.data(), rig.out1.data(), rig.out2.data(),
                         rig.out3.data(), blockSize);
        benchmark::DoNotOptimize(rig.out1.data());
        benchmark::ClobberMemory();
    }
    setPerSampleCounter(state);
}
BENCHMARK(BM_TankBlock)->ArgName("kernel")->DenseRange(0, 3)->ComputeStatistics("min", least);

} // namespace
