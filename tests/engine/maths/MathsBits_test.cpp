// The bits of every function of the maths library, pinned: each is run over a table of arguments
// (the ranges the code uses it in, its whole domain and its special values), the bits of the
// results are hashed, and the hash must be the one written here. The same test built for another
// platform or run on another processor shows that it computes the very same bits. A change to a
// function that moves any result changes its hash: measure it (MathsAccuracy_test.cpp), then
// write the new hash here.
#include "engine/maths/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ios>
#include <limits>
#include <vector>

namespace
{
namespace Maths = PatchEngine::Maths;

// FNV-1a over the results' bits. Every NaN counts as one value: which NaN a processor makes
// from an invalid operation is its own (x86 and ARM differ), and no result depends on it.
class Hash
{
public:
    void add(double v)
    {
        std::uint64_t bits = 0x7ff8000000000000u;
        if (v == v)
            std::memcpy(&bits, &v, sizeof bits);
        addBits(bits);
    }
    void add(float v)
    {
        std::uint32_t bits = 0x7fc00000u;
        if (v == v)
            std::memcpy(&bits, &v, sizeof bits);
        addBits(bits);
    }
    void add(long long v) { addBits(static_cast<std::uint64_t>(v)); }

    std::uint64_t value = 0xcbf29ce484222325u;

private:
    void addBits(std::uint64_t bits)
    {
        for (int i = 0; i < 8; ++i, bits >>= 8)
            value = (value ^ (bits & 0xff)) * 0x100000001b3u;
    }
};

// Arguments built by integer arithmetic and exact IEEE operations only, so that every platform
// makes the same ones: `count` values spread over [lo, hi], each at a random point of its own
// stretch, then the special values.
std::vector<double> argumentsOver(double lo, double hi, int count)
{
    std::vector<double> xs;
    std::uint64_t state = 0x243f6a8885a308d3u;
    for (int i = 0; i < count; ++i)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double u = static_cast<double>(state >> 11) * 0x1p-53; // [0, 1), exact
        xs.push_back(lo + (hi - lo) * ((i + u) / count));
    }
    return xs;
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const std::vector<double> specials = {0.0,   -0.0,   5e-324, -5e-324, 2.2250738585072014e-308,
                                      1e-10, -1e-10, 1.0,    -1.0,    0.5,
                                      -0.5,  1e300,  -1e300, 1.7e308, -1.7e308,
                                      inf,   -inf,   nan,    1e22,    3.141592653589793,
                                      -1e22, 700.0,  -740.0, 1e-300,  0.75};

// Each function over a few ranges and the special values.
std::vector<double> argumentsFor(std::initializer_list<std::vector<double>> ranges)
{
    std::vector<double> xs = specials;
    for (const auto& r : ranges)
        xs.insert(xs.end(), r.begin(), r.end());
    return xs;
}

struct PinCase
{
    const char* name;
    std::uint64_t expected;
    std::function<void(Hash&)> run;
};

template <typename F>
std::function<void(Hash&)> overDoubles(std::vector<double> xs, F f)
{
    return [xs, f](Hash& h)
    {
        for (const double x : xs)
            h.add(f(x));
    };
}

template <typename F>
std::function<void(Hash&)> overFloats(std::vector<double> xs, F f)
{
    return [xs, f](Hash& h)
    {
        // Beyond the largest float a conversion is undefined; the infinities are among the
        // special values.
        for (const double x : xs)
            if (!(std::fabs(x) > std::numeric_limits<float>::max()) || std::isinf(x))
                h.add(f(static_cast<float>(x)));
    };
}

constexpr double pi = 3.141592653589793;

std::vector<PinCase> pinCases()
{
    const auto trig =
        argumentsFor({argumentsOver(-2 * pi, 2 * pi, 4096), argumentsOver(-1e6, 1e6, 1024),
                      argumentsOver(-1e-3, 1e-3, 256)});
    const auto tanhArgs =
        argumentsFor({argumentsOver(-1.0, 1.0, 4096), argumentsOver(-25.0, 25.0, 2048),
                      argumentsOver(0.74, 0.76, 512)});
    const auto expArgs =
        argumentsFor({argumentsOver(-10.0, 10.0, 4096), argumentsOver(-760.0, 720.0, 1024)});
    const auto logArgs = argumentsFor({argumentsOver(0.0, 2.0, 4096), argumentsOver(0.0, 1e6, 1024),
                                       argumentsOver(0.0, 1e-300, 256)});
    const auto roundArgs =
        argumentsFor({argumentsOver(-10.0, 10.0, 4096), argumentsOver(-1e16, 1e16, 1024)});
    const auto powExponents = argumentsOver(-20.0, 20.0, 256);
    const auto powBases = argumentsFor({argumentsOver(0.0, 2.0, 64), {10.0, -10.0, 2.0, -2.0}});
    const auto floatTrig =
        argumentsFor({argumentsOver(-pi, pi, 4096), argumentsOver(-1e4, 1e4, 1024)});
    const auto floatTanh =
        argumentsFor({argumentsOver(-2.0, 2.0, 4096), argumentsOver(-20.0, 20.0, 1024)});
    const auto floatExp =
        argumentsFor({argumentsOver(-10.0, 10.0, 4096), argumentsOver(-110.0, 100.0, 1024)});

    return {
        {"sin", 0x18d324a7e1b5e379u, overDoubles(trig, [](double x) { return Maths::sin(x); })},
        {"cos", 0x38841b9be33038e8u, overDoubles(trig, [](double x) { return Maths::cos(x); })},
        {"tan", 0x976ffef31f39e5eau, overDoubles(trig, [](double x) { return Maths::tan(x); })},
        {"tanh", 0x6162c97eeee68d6bu,
         overDoubles(tanhArgs, [](double x) { return Maths::tanh(x); })},
        {"exp", 0x18986870e67d40a8u, overDoubles(expArgs, [](double x) { return Maths::exp(x); })},
        {"log", 0x11f1146ab8e1e241u, overDoubles(logArgs, [](double x) { return Maths::log(x); })},
        {"log10", 0xfe6f1c0cc92b6df3u,
         overDoubles(logArgs, [](double x) { return Maths::log10(x); })},
        {"pow", 0xd0a527e76a72c5a6u,
         [powBases, powExponents](Hash& h)
         {
             for (const double x : powBases)
                 for (const double y : powExponents)
                     h.add(Maths::pow(x, y));
             for (const double y : {0.0, -0.0, 0.5, 1.0, 2.0, 3.0, -1.0, inf, -inf, nan})
                 for (const double x : specials)
                     h.add(Maths::pow(x, y));
         }},
        {"sinf", 0xe05a7215feec3b2u, overFloats(floatTrig, [](float x) { return Maths::sin(x); })},
        {"cosf", 0xe4527e43506ede28u, overFloats(floatTrig, [](float x) { return Maths::cos(x); })},
        {"tanhf", 0xd7a6cb79123f2c40u,
         overFloats(floatTanh, [](float x) { return Maths::tanh(x); })},
        {"expf", 0xf6fa71dfb3ea0bc8u, overFloats(floatExp, [](float x) { return Maths::exp(x); })},
        {"powf", 0x183b451b22a9c02au,
         [powBases, powExponents](Hash& h)
         {
             for (const double x : powBases)
                 for (const double y : powExponents)
                     h.add(Maths::pow(static_cast<float>(x), static_cast<float>(y)));
         }},
        {"round", 0x959c0a2b8989917cu,
         overDoubles(roundArgs, [](double x) { return Maths::round(x); })},
        {"roundf", 0xd67db7d84accbbf8u,
         overFloats(roundArgs, [](float x) { return Maths::round(x); })},
        {"llround", 0xf10bb646eabce787u,
         overDoubles(roundArgs, [](double x) { return Maths::llround(x); })},
    };
}

TEST(MathsBits, EveryFunctionGivesThePinnedBits)
{
    for (const PinCase& c : pinCases())
    {
        Hash h;
        c.run(h);
        EXPECT_EQ(h.value, c.expected) << c.name << " gave other bits: its hash is 0x" << std::hex
                                       << h.value << ", the pinned one 0x" << c.expected;
    }
}
} // namespace
