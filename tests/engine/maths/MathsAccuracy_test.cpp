// Every function of the maths library against MPFR, evaluated at 256 bits: the error of each
// result in units of the last place of the exact value, over many arguments in the ranges the
// code uses them in and across their whole domain. The bounds are the measured worst cases,
// rounded up a little (tanh: 1.012 ulp at most over five million arguments in [0, 20]); a
// function that drifts beyond its bound fails with the argument.
#include "engine/maths/Maths.h"

#include <gtest/gtest.h>

#include <mpfr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace Maths = PatchEngine::Maths;

// Arguments evenly random over [lo, hi], or over the exponents of [lo, hi] (both ends positive)
// with either sign when `bothSigns`.
struct Range
{
    double lo, hi;
    int count;
    bool logarithmic = false;
    bool bothSigns = false;
};

std::vector<double> argumentsIn(const Range& r, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> xs;
    for (int i = 0; i < r.count; ++i)
    {
        const double u = unit(random);
        double x = r.logarithmic
                       ? std::exp2(std::log2(r.lo) + u * (std::log2(r.hi) - std::log2(r.lo)))
                       : r.lo + (r.hi - r.lo) * u;
        if (r.bothSigns && (random() & 1) != 0)
            x = -x;
        xs.push_back(x);
    }
    return xs;
}

class Exact
{
public:
    Exact() { mpfr_inits2(256, value, difference, static_cast<mpfr_ptr>(nullptr)); }
    ~Exact() { mpfr_clears(value, difference, static_cast<mpfr_ptr>(nullptr)); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;

    // |got - value| in units of the last place of `value` in a format of `precision` bits whose
    // smallest subnormal is 2^minExponent. Zero when both are zero.
    double ulpsFrom(double got, int precision, long minExponent)
    {
        if (mpfr_zero_p(value))
            return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
        const long lastPlace = std::max<long>(mpfr_get_exp(value) - precision, minExponent);
        mpfr_set_d(difference, got, MPFR_RNDN);
        mpfr_sub(difference, difference, value, MPFR_RNDN);
        mpfr_mul_2si(difference, difference, -lastPlace, MPFR_RNDN);
        return std::fabs(mpfr_get_d(difference, MPFR_RNDN));
    }

    mpfr_t value, difference;
};

using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct Case
{
    std::string name;
    double bound; // ulps
    std::vector<Range> ranges;
    // The library's result and the exact one for argument x (and y for the two-argument ones,
    // whose second range is `second`).
    double (*ours)(double x, double y);
    void (*exact)(Exact& e, double x, double y);
    bool isFloat = false;
    std::vector<Range> second = {};
};

template <Unary F>
void exactUnary(Exact& e, double x, double)
{
    mpfr_set_d(e.value, x, MPFR_RNDN);
    F(e.value, e.value, MPFR_RNDN);
}

void exactPow(Exact& e, double x, double y)
{
    mpfr_t base;
    mpfr_init2(base, 64);
    mpfr_set_d(base, x, MPFR_RNDN);
    mpfr_set_d(e.value, y, MPFR_RNDN);
    mpfr_pow(e.value, base, e.value, MPFR_RNDN);
    mpfr_clear(base);
}

constexpr double pi = 3.141592653589793;

const Case cases[] = {
    {"sin",
     0.8,
     {{-2 * pi, 2 * pi, 60000}, {-1e6, 1e6, 20000}, {1e-300, 1.0, 20000, true, true}},
     [](double x, double) { return Maths::sin(x); },
     exactUnary<mpfr_sin>},
    {"cos",
     0.8,
     {{-2 * pi, 2 * pi, 60000}, {-1e6, 1e6, 20000}, {1e-300, 1.0, 20000, true, true}},
     [](double x, double) { return Maths::cos(x); },
     exactUnary<mpfr_cos>},
    {"tan",
     0.8,
     {{-1.5, 1.5, 60000}, {0.0, pi / 4, 20000}, {1e-300, 1.0, 20000, true, true}},
     [](double x, double) { return Maths::tan(x); },
     exactUnary<mpfr_tan>},
    {"tanh",
     1.05,
     {{-1.0, 1.0, 80000}, {-20.0, 20.0, 40000}, {1e-300, 1.0, 20000, true, true}},
     [](double x, double) { return Maths::tanh(x); },
     exactUnary<mpfr_tanh>},
    {"exp",
     0.52,
     {{-10.0, 10.0, 60000}, {-745.0, 709.0, 20000}, {1e-300, 1.0, 20000, true, true}},
     [](double x, double) { return Maths::exp(x); },
     exactUnary<mpfr_exp>},
    {"log",
     0.52,
     {{0.5, 2.0, 40000}, {1e-300, 1e300, 40000, true}},
     [](double x, double) { return Maths::log(x); },
     exactUnary<mpfr_log>},
    {"log10",
     0.7,
     {{0.05, 1.0, 40000}, {1e-300, 1e300, 40000, true}},
     [](double x, double) { return Maths::log10(x); },
     exactUnary<mpfr_log10>},
    {"pow, powers of ten",
     0.52,
     {{10.0, 10.0, 40000}},
     [](double x, double y) { return Maths::pow(x, y); },
     exactPow,
     false,
     {{-15.0, 15.0, 1}}},
    {"pow",
     0.52,
     {{1e-3, 1.0, 40000, true}},
     [](double x, double y) { return Maths::pow(x, y); },
     exactPow,
     false,
     {{0.1, 10.0, 1}}},
    {"sinf",
     0.51,
     {{-pi, pi, 60000}, {-1e4, 1e4, 20000}, {1e-30, 1.0, 20000, true, true}},
     [](double x, double) { return double(Maths::sin(float(x))); },
     exactUnary<mpfr_sin>,
     true},
    {"cosf",
     0.51,
     {{-pi, pi, 60000}, {-1e4, 1e4, 20000}, {1e-30, 1.0, 20000, true, true}},
     [](double x, double) { return double(Maths::cos(float(x))); },
     exactUnary<mpfr_cos>,
     true},
    {"tanhf",
     0.51,
     {{-2.0, 2.0, 60000}, {-20.0, 20.0, 20000}, {1e-30, 1.0, 20000, true, true}},
     [](double x, double) { return double(Maths::tanh(float(x))); },
     exactUnary<mpfr_tanh>,
     true},
    {"expf",
     0.51,
     {{-10.0, 10.0, 60000}, {-87.0, 88.0, 20000}},
     [](double x, double) { return double(Maths::exp(float(x))); },
     exactUnary<mpfr_exp>,
     true},
    {"powf",
     0.51,
     {{10.0, 10.0, 40000}, {0.01, 100.0, 40000, true}},
     [](double x, double y) { return double(Maths::pow(float(x), float(y))); },
     exactPow,
     true,
     {{-10.0, 10.0, 1}, {-3.0, 3.0, 1}}},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class MathsAccuracy : public ::testing::TestWithParam<Case>
{
};

TEST_P(MathsAccuracy, WithinItsBoundOfTheExactValue)
{
    const Case& c = GetParam();
    std::mt19937_64 random(0x5eed);
    Exact exact;
    double worst = 0.0, worstX = 0.0, worstY = 0.0;
    long checked = 0;
    for (std::size_t r = 0; r < c.ranges.size(); ++r)
    {
        const auto xs = argumentsIn(c.ranges[r], random);
        const Range ys =
            c.second.empty() ? Range{0.0, 0.0, 1} : c.second[std::min(r, c.second.size() - 1)];
        const auto yValues = argumentsIn({ys.lo, ys.hi, static_cast<int>(xs.size())}, random);
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            // A float function's argument is the float nearest the drawn one.
            const double x = c.isFloat ? double(float(xs[i])) : xs[i];
            const double y = c.isFloat ? double(float(yValues[i])) : yValues[i];
            c.exact(exact, x, y);
            const double e = c.isFloat ? exact.ulpsFrom(c.ours(x, y), 24, -149)
                                       : exact.ulpsFrom(c.ours(x, y), 53, -1074);
            ++checked;
            if (!(e <= worst))
                worst = e, worstX = x, worstY = y;
        }
    }
    std::cout << c.name << ": at most " << worst << " ulp over " << checked << " arguments\n";
    EXPECT_LE(worst, c.bound) << c.name << " is " << worst
                              << " ulp from the exact value at x = " << std::hexfloat << worstX
                              << ", y = " << worstY;
}

INSTANTIATE_TEST_SUITE_P(Functions, MathsAccuracy, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info)
                         {
                             std::string name;
                             for (char ch : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name;
                         });
} // namespace
