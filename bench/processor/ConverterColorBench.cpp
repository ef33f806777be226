// The two colour stages (lowcut on) alone, both channels of a 48 kHz / 512 block each, as the
// processor runs them: the stage as it is, and as a baseline in the same run the reference form,
// one channel after the other and one sample at a time with a library call for every random
// value, exp, round and tanh. "per_frame" is the CPU time per stereo frame for both stages.
#include "processor/ConverterColor.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The stage one channel and one sample at a time, as it was written before its passes: the
// baseline. Same settings, same sequence, same order of operations.
class ReferenceColor
{
public:
    explicit ReferenceColor(const ConverterColor& prepared) : p(prepared), random(1) {}

    void processChannel(float* data, int numSamples, int channel, float drive, float tanhDrive)
    {
        constexpr float twoPi = 6.2831855f;
        constexpr float steps = 8192.0f;
        float& lowpass = lowpassState[channel];
        float& reconstruction = reconstructionState[channel];
        float& s1 = highpassState[channel][0];
        float& s2 = highpassState[channel][1];
        for (int i = 0; i < numSamples; ++i)
        {
            float x = data[i];
            if (p.highpassEnabled)
            {
                const float y = p.b0 * x + s1;
                s1 = p.b1 * x - p.a1 * y + s2;
                s2 = p.b2 * x - p.a2 * y;
                x = y;
            }
            float g = p.lowpassCoefficient;
            if (p.jitterAmount > 0.0f)
            {
                const float z1 = random.nextFloat() - 0.5f;
                g = std::exp(-twoPi * p.lowpassCutoff * (1.0f + z1 * p.jitterAmount) /
                             p.sampleRate);
            }
            float d = 0.0f;
            if (p.ditherAmount > 0.0f)
            {
                const float z2 = random.nextFloat() - 0.5f;
                const float z3 = random.nextFloat() - 0.5f;
                d = p.ditherAmount * ((z2 + z3) / steps);
            }
            const float l = (1.0f - g) * x + g * lowpass;
            lowpass = l;
            float e = 0.0f;
            if (p.noiseAmount > 0.0f)
                e = (random.nextFloat() - 0.5f) * p.noiseAmount / steps;
            const float t = (d + l) + e;
            float q = t > 1.0f ? steps : (t < -1.0f ? -steps : t * steps);
            q = std::round(q) / steps;
            const float r = (1.0f - g) * q + g * reconstruction;
            reconstruction = r;
            data[i] = std::tanh((p.bias + r) * drive) / tanhDrive * 0.9f;
        }
    }

private:
    const ConverterColor& p;
    juce::Random random;
    float lowpassState[2] = {};
    float reconstructionState[2] = {};
    float highpassState[2][2] = {};
};

struct Signal
{
    Signal()
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            source[ch].resize(blockSize * 64);
            for (std::size_t i = 0; i < source[ch].size(); ++i)
                source[ch][i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * (1 + ch) *
                                                                   double(i) / sampleRate));
            block[ch].resize(blockSize);
        }
    }

    float* const* next(int index)
    {
        const std::size_t offset = std::size_t(index % 64) * blockSize;
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(source[ch].begin() + std::ptrdiff_t(offset), blockSize, block[ch].begin());
        pointers[0] = block[0].data();
        pointers[1] = block[1].data();
        return pointers;
    }

    std::vector<float> source[2], block[2];
    float* pointers[2] = {};
};

void setCounters(benchmark::State& state)
{
    state.counters["per_frame"] =
        benchmark::Counter(double(state.iterations()) * blockSize,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void colorStagesReference(benchmark::State& state)
{
    ConverterColor inputSettings(1), outputSettings(2);
    inputSettings.prepare(sampleRate, ConverterColor::inputSettings());
    outputSettings.prepare(sampleRate, ConverterColor::outputSettings());
    ReferenceColor input(inputSettings), output(outputSettings);
    Signal signal;
    int index = 0;
    for (auto _ : state)
    {
        float* const* data = signal.next(index++);
        for (auto* stage : {&input, &output})
        {
            const ConverterColor& settings = stage == &input ? inputSettings : outputSettings;
            const float drive = settings.getDrive();
            const float tanhDrive = std::tanh(drive);
            for (int ch = 0; ch < 2; ++ch)
                stage->processChannel(data[ch], blockSize, ch, drive, tanhDrive);
        }
        benchmark::DoNotOptimize(data[0]);
    }
    setCounters(state);
}

void colorStages(benchmark::State& state)
{
    ConverterColor input(1), output(2);
    input.prepare(sampleRate, ConverterColor::inputSettings());
    output.prepare(sampleRate, ConverterColor::outputSettings());
    Signal signal;
    int index = 0;
    for (auto _ : state)
    {
        float* const* data = signal.next(index++);
        for (auto* stage : {&input, &output})
        {
            const float drive = stage->getDrive();
            stage->process(data, 2, blockSize, drive, std::tanh(drive));
        }
        benchmark::DoNotOptimize(data[0]);
    }
    setCounters(state);
}

} // namespace

// Baseline first, then the stage, so that both see much the same load on a shared machine.
BENCHMARK(colorStagesReference)
    ->ComputeStatistics("min", [](const std::vector<double>& v)
                        { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(colorStages)
    ->ComputeStatistics("min", [](const std::vector<double>& v)
                        { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMicrosecond);
