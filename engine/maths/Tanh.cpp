// The hyperbolic tangent, ours: the tank calls it four times a sample, and this one is about twice
// as fast as the usual one through expm1, and closer (within about 1 ulp where that one reaches 2;
// tests/engine/maths measures it). The float one is the double one rounded.
#include "engine/maths/Maths.h"

namespace
{
// Below this the rational form, from here on the exponential. The exponential's form loses
// accuracy as tanh falls toward 1/2 (the result is then no larger than the term taken from 1);
// the rational one stays within 0.9 ulp up to here.
constexpr double rationalUpTo = 0.75;
} // namespace

extern "C" double lumasil_tanh(double x) noexcept
{
    const double a = __builtin_fabs(x);
    double t;
    if (a < rationalUpTo)
    {
        // tanh a = a P(y) / Q(y), y = a^2: the continued fraction a / (1 + y / (3 + y / (5 + ...
        // + y / 17))) as one fraction, which is within 0.01 ulp of tanh up to 0.8. Written as
        // a - a y N(y) / Q(y) with N = (Q - P) / y, so that the rounding errors fall on the
        // smaller second term. Every coefficient is an integer, exact in a double.
        const double y = a * a;
        const double n = ((44.0 * y + 12870.0) * y + 810810.0) * y + 11486475.0;
        const double q = (((45.0 * y + 13860.0) * y + 945945.0) * y + 16216200.0) * y + 34459425.0;
        t = a - (a * y) * (n / q);
    }
    else
    {
        // 1 - 2 / (e^2a + 1): past about 355, e^2a is infinite and the result exactly 1; a NaN
        // stays a NaN.
        const double e = lumasil_exp(2.0 * a);
        t = 1.0 - 2.0 / (e + 1.0);
    }
    // Odd exactly, and tanh(-0) is -0.
    return __builtin_copysign(t, x);
}

extern "C" float lumasil_tanhf(float x) noexcept
{
    return static_cast<float>(lumasil_tanh(x));
}
