#pragma once

// The maths every audio result and every printed figure is computed with: the transcendental
// functions and the rounding, one definition compiled into every build from the sources in
// engine/maths/musl/ (or written out below), never the platform's maths library. Platforms' own
// libraries differ in the last bits (and some pick a version by the processor at run time), and
// the colour stage's quantiser turns a last-bit difference into a whole step; with these, the same
// input gives the same bits on every platform and processor.
//
// The overloads mirror the standard ones: a float argument takes the float function, as
// std::exp(float) does. A mix of float and double, or an integer, does not compile: say which.
//
// Square root, absolute value, floor, truncation, fmod and copysign stay std::: the IEEE
// standard fixes their results exactly, and every platform computes them so.

#include <cmath>
#include <cstdint>
#include <limits>

extern "C"
{
    // Defined in engine/maths/musl/ (tanh and tanhf in Tanh.cpp), each with its own measured error
    // bound (tests/engine/maths).
    [[gnu::const]] double lumasil_sin(double) noexcept;
    [[gnu::const]] double lumasil_cos(double) noexcept;
    [[gnu::const]] double lumasil_tan(double) noexcept;
    [[gnu::const]] double lumasil_tanh(double) noexcept;
    [[gnu::const]] double lumasil_exp(double) noexcept;
    [[gnu::const]] double lumasil_log(double) noexcept;
    [[gnu::const]] double lumasil_log10(double) noexcept;
    [[gnu::const]] double lumasil_pow(double, double) noexcept;
    [[gnu::const]] float lumasil_sinf(float) noexcept;
    [[gnu::const]] float lumasil_cosf(float) noexcept;
    [[gnu::const]] float lumasil_tanhf(float) noexcept;
    [[gnu::const]] float lumasil_expf(float) noexcept;
    [[gnu::const]] float lumasil_powf(float, float) noexcept;
}

// Forced inline: the kernels built for other instruction sets include this, and an out-of-line
// copy compiled there could be the one the linker keeps for everybody.
#define LUMASIL_MATHS_INLINE [[gnu::always_inline]] inline

namespace PatchEngine::Maths
{
LUMASIL_MATHS_INLINE double sin(double x) noexcept
{
    return lumasil_sin(x);
}
LUMASIL_MATHS_INLINE double cos(double x) noexcept
{
    return lumasil_cos(x);
}
LUMASIL_MATHS_INLINE double tan(double x) noexcept
{
    return lumasil_tan(x);
}
LUMASIL_MATHS_INLINE double tanh(double x) noexcept
{
    return lumasil_tanh(x);
}
LUMASIL_MATHS_INLINE double exp(double x) noexcept
{
    return lumasil_exp(x);
}
LUMASIL_MATHS_INLINE double log(double x) noexcept
{
    return lumasil_log(x);
}
LUMASIL_MATHS_INLINE double log10(double x) noexcept
{
    return lumasil_log10(x);
}
LUMASIL_MATHS_INLINE double pow(double x, double y) noexcept
{
    return lumasil_pow(x, y);
}

LUMASIL_MATHS_INLINE float sin(float x) noexcept
{
    return lumasil_sinf(x);
}
LUMASIL_MATHS_INLINE float cos(float x) noexcept
{
    return lumasil_cosf(x);
}
LUMASIL_MATHS_INLINE float tanh(float x) noexcept
{
    return lumasil_tanhf(x);
}
LUMASIL_MATHS_INLINE float exp(float x) noexcept
{
    return lumasil_expf(x);
}
LUMASIL_MATHS_INLINE float pow(float x, float y) noexcept
{
    return lumasil_powf(x, y);
}

// Rounding to the nearest whole number, halves away from zero, exact in every rounding mode: the
// whole part is taken by a conversion to an integer (which truncates), and the remainder a - t
// is exact because t is a whole number not above a. From 2^52 (2^23 for floats) on every value is
// whole already; an infinity or a NaN comes back as it is. The sign of a zero result is the
// argument's, as std::round gives it.
template <typename Real, typename Whole>
LUMASIL_MATHS_INLINE Real roundOf(Real x, Real wholeFrom) noexcept
{
    const Real a = x < Real(0) ? -x : x;
    if (!(a < wholeFrom))
        return x;
    Real t = static_cast<Real>(static_cast<Whole>(a));
    if (a - t >= Real(0.5))
        t += Real(1);
    return std::copysign(t, x);
}

LUMASIL_MATHS_INLINE double round(double x) noexcept
{
    return roundOf<double, std::int64_t>(x, 4503599627370496.0);
}
LUMASIL_MATHS_INLINE float round(float x) noexcept
{
    return roundOf<float, std::int32_t>(x, 8388608.0f);
}

// round(x) as a 64-bit integer. Where the platform leaves it unspecified, the result is fixed:
// beyond the integer's range it saturates, and a NaN gives 0. (There is no lround: a long is 32
// bits on Windows.)
template <typename Real>
LUMASIL_MATHS_INLINE long long llroundOf(Real x) noexcept
{
    using Limits = std::numeric_limits<long long>;
    const Real r = Maths::round(x);
    // -2^63 is exact in either type; every value below 2^63 converts.
    constexpr Real top = static_cast<Real>(9223372036854775808.0);
    if (r != r)
        return 0;
    if (r >= top)
        return Limits::max();
    if (r < -top)
        return Limits::min();
    return static_cast<long long>(r);
}

LUMASIL_MATHS_INLINE long long llround(double x) noexcept
{
    return llroundOf(x);
}
LUMASIL_MATHS_INLINE long long llround(float x) noexcept
{
    return llroundOf(x);
}
} // namespace PatchEngine::Maths
