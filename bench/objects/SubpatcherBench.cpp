/*
 * Times five subpatchers and the mix stage on 512-frame blocks at 48 kHz, each once with its
 * control changing and once held. renderBlocks builds, initializes and prepares one subpatcher,
 * fills two fixed input channels, and reaches that subpatcher's control through the steer overload
 * for its type. mixBlocks does the same for MixStage with five inputs, the fifth being the mix
 * position. Both report time per sample.
 */
#include "patch/subpatchers/CutFilters.h"
#include "patch/subpatchers/HighMid.h"
#include "patch/subpatchers/InputLowCut.h"
#include "patch/subpatchers/MixStage.h"
#include "patch/subpatchers/OutputLevel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace PatchEngine;

namespace
{

constexpr size_t blockSize = 512;

// The control each subpatcher glides on: its third inlet.
void steer(LowCut& p, double hz)
{
    p.setCutoff(hz);
}
void steer(HighCut& p, double hz)
{
    p.setCutoff(hz);
}
void steer(HighMid& p, double hz)
{
    p.setFrequency(hz);
}
// Here the value is a switch, 0 or 1 in the benchmarks below.
void steer(InputLowCut& p, double on)
{
    p.setSwitch(on);
}
void steer(OutputLevel& p, double level)
{
    p.setLevel(level);
}

// Renders 512-frame blocks of noise-like input through one subpatcher. With `glide`, every
// block sends a new value to inlet 3, so the ramp (and the coefficients) never settle.
template <typename P>
void renderBlocks(benchmark::State& state, bool glide, double low, double high, size_t inputs = 2)
{
    P patcher;
    patcher.initialize();
    patcher.prepareToProcess(48000.0, blockSize, false);
    // Every caller leaves inputs at 2, so two channels go in.
    std::vector<std::vector<double>> in(inputs, std::vector<double>(blockSize));
    // Fixed, deterministic input in [-0.5, 0.5]: at j = 1 it is sin(0.37) * 0.5, about 0.18, and
    // it is 0 wherever j is a multiple of 13.
    for (auto& channel : in)
        for (size_t j = 0; j < blockSize; ++j)
            channel[j] = std::sin(0.37 * double(j) * double(j % 13)) * 0.5;
    std::vector<double> outL(blockSize), outR(blockSize);
    std::vector<const double*> ins;
    for (auto& channel : in)
        ins.push_back(channel.data());
    double* outs[2] = {outL.data(), outR.data()};

    // The held case stays at low throughout, while the gliding case's first block already asks for
    // high.
    steer(patcher, low);
    bool up = true;
    for (auto _ : state)
    {
        if (glide)
        {
            // Alternates on each block: for LowCut that is 400, 100, 400 and so on.
            steer(patcher, up ? high : low);
            up = !up;
        }
        patcher.process(ins.data(), ins.size(), outs, 2, blockSize);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    // Iterations times 512 as an inverted rate: at 2.56 µs per block, 5 ns per sample.
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(state.iterations()) * double(blockSize),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LowCutGliding(benchmark::State& s)
{
    renderBlocks<LowCut>(s, true, 100, 400);
}
void LowCutSettled(benchmark::State& s)
{
    renderBlocks<LowCut>(s, false, 100, 400);
}
void HighCutGliding(benchmark::State& s)
{
    renderBlocks<HighCut>(s, true, 4000, 12000);
}
void HighCutSettled(benchmark::State& s)
{
    renderBlocks<HighCut>(s, false, 4000, 12000);
}
void HighMidGliding(benchmark::State& s)
{
    renderBlocks<HighMid>(s, true, 1500, 5000);
}
void HighMidSettled(benchmark::State& s)
{
    renderBlocks<HighMid>(s, false, 1500, 5000);
}
void InputLowCutGliding(benchmark::State& s)
{
    renderBlocks<InputLowCut>(s, true, 0, 1);
}
void InputLowCutSettled(benchmark::State& s)
{
    renderBlocks<InputLowCut>(s, false, 0, 1);
}
void LevelGliding(benchmark::State& s)
{
    renderBlocks<OutputLevel>(s, true, -50, 50);
}
void LevelSettled(benchmark::State& s)
{
    renderBlocks<OutputLevel>(s, false, -50, 50);
}

BENCHMARK(LowCutGliding);
BENCHMARK(LowCutSettled);
BENCHMARK(HighCutGliding);
BENCHMARK(HighCutSettled);
BENCHMARK(HighMidGliding);
BENCHMARK(HighMidSettled);
BENCHMARK(InputLowCutGliding);
BENCHMARK(InputLowCutSettled);
BENCHMARK(LevelGliding);
BENCHMARK(LevelSettled);

// The crossfade with a constant mix position and with one that moves every sample.
void mixBlocks(benchmark::State& state, bool moving)
{
    MixStage mix;
    mix.initialize();
    mix.prepareToProcess(48000.0, blockSize, false);
    // All five inputs start at 0.25, and the fifth is then overwritten as the mix position.
    std::vector<std::vector<double>> in(5, std::vector<double>(blockSize, 0.25));
    for (size_t j = 0; j < blockSize; ++j)
        in[4][j] = moving ? double(j) / double(blockSize) : 0.4;
    std::vector<double> outL(blockSize), outR(blockSize);
    const double* ins[5] = {in[0].data(), in[1].data(), in[2].data(), in[3].data(), in[4].data()};
    double* outs[2] = {outL.data(), outR.data()};
    for (auto _ : state)
    {
        mix.process(ins, 5, outs, 2, blockSize);
        // Only the left output is kept from being optimized away.
        benchmark::DoNotOptimize(outL.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(state.iterations()) * double(blockSize),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void MixMoving(benchmark::State& s)
{
    mixBlocks(s, true);
}
void MixConstant(benchmark::State& s)
{
    mixBlocks(s, false);
}
BENCHMARK(MixMoving);
BENCHMARK(MixConstant);

} // namespace
