// The whole reverb patch as a host drives it: 48 kHz, 512-frame stereo blocks of
// single-precision audio through CoreObject, default parameters.

#include "engine/CoreObject.h"
#include "patch/MainPatcher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace PatchEngine;

void renderBlocks(benchmark::State& state, double sampleRate, Index frames)
{
    CoreObject core{UniquePtr<PatcherInterface>(new MainPatcher)};
    core.prepareToProcess(sampleRate, frames);
    std::vector<float> left(frames), right(frames);
    float* channels[] = {left.data(), right.data()};
    double phase = 0;
    auto fill = [&]
    {
        for (Index i = 0; i < frames; ++i)
        {
            left[i] = static_cast<float>(0.5 * std::sin(phase));
            right[i] = static_cast<float>(0.5 * std::sin(phase * 1.7));
            phase += 0.013;
        }
    };
    // Start-up bangs and first ramps out of the way.
    for (int i = 0; i < 8; ++i)
    {
        fill();
        core.process(channels, 2, channels, 2, frames);
    }
    for (auto _ : state)
    {
        fill();
        core.process(channels, 2, channels, 2, frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double audioSecondsPerBlock = static_cast<double>(frames) / sampleRate;
    // CPU time divided by audio time: the fraction of one core real time needs.
    state.counters["cpu_per_audio"] =
        benchmark::Counter(audioSecondsPerBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(frames),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
}

void BM_WholePatch48k512(benchmark::State& state)
{
    renderBlocks(state, 48000, 512);
}
BENCHMARK(BM_WholePatch48k512)->Unit(benchmark::kMicrosecond);

void BM_WholePatch96k64(benchmark::State& state)
{
    renderBlocks(state, 96000, 64);
}
BENCHMARK(BM_WholePatch96k64)->Unit(benchmark::kMicrosecond);

} // namespace
