// The maths library's functions against the platform's, in the same run, four independent calls
// at a time as the tank makes them: the platform's figure is the baseline each of ours is read
// against. Arguments spread over [-1, 1] (the tank's saturation mostly sees these) and [-4, 4].
#include "engine/maths/Maths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
namespace Maths = PatchEngine::Maths;

std::vector<double> arguments(double range)
{
    std::vector<double> xs(4096);
    std::uint64_t state = 1;
    for (double& x : xs)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        x = range * (static_cast<double>(state >> 11) * 0x1p-52 - 1.0);
    }
    return xs;
}

template <double (*F)(double)>
void overArguments(benchmark::State& state)
{
    const auto xs = arguments(static_cast<double>(state.range(0)));
    for (auto _ : state)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < xs.size(); i += 4)
            sum += F(xs[i]) + F(xs[i + 1]) + F(xs[i + 2]) + F(xs[i + 3]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * xs.size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The platform's function and ours, each a plain function the benchmark calls the same way.
constexpr double (*platformTanh)(double) = [](double x) { return std::tanh(x); };
constexpr double (*ourTanh)(double) = [](double x) { return Maths::tanh(x); };
constexpr double (*platformExp)(double) = [](double x) { return std::exp(x); };
constexpr double (*ourExp)(double) = [](double x) { return Maths::exp(x); };
constexpr double (*platformSin)(double) = [](double x) { return std::sin(x); };
constexpr double (*ourSin)(double) = [](double x) { return Maths::sin(x); };
} // namespace

BENCHMARK(overArguments<platformTanh>)->Name("tanh/platform")->ArgName("range")->Arg(1)->Arg(4);
BENCHMARK(overArguments<ourTanh>)->Name("tanh/ours")->ArgName("range")->Arg(1)->Arg(4);
BENCHMARK(overArguments<platformExp>)->Name("exp/platform")->ArgName("range")->Arg(4);
BENCHMARK(overArguments<ourExp>)->Name("exp/ours")->ArgName("range")->Arg(4);
BENCHMARK(overArguments<platformSin>)->Name("sin/platform")->ArgName("range")->Arg(4);
BENCHMARK(overArguments<ourSin>)->Name("sin/ours")->ArgName("range")->Arg(4);
