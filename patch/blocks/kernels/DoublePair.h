#pragma once

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#define LUMASIL_DOUBLE_PAIR_SSE2 1
#endif

// The kernel translation units are compiled for wider instruction sets than
// the rest. The small helpers they share with the plain code are forced inline
// there, so that no out-of-line copy built for AVX2 exists for the linker to
// pick for every caller.
#if defined(__GNUC__) || defined(__clang__)
#define LUMASIL_ALWAYS_INLINE __attribute__((always_inline))
#else
#define LUMASIL_ALWAYS_INLINE
#endif

namespace PatchEngine
{

// The clamp of a delay read: above `highest` gives highest; otherwise a t that
// is NaN or not above `lowest` gives lowest (a t equal to lowest reads the
// same sample either way).
LUMASIL_ALWAYS_INLINE inline double clampDelay(double t, double lowest, double highest)
{
    return t > highest ? highest : (t > lowest ? t : lowest);
}

// t, or `highest` where t is above it; t must not be NaN.
LUMASIL_ALWAYS_INLINE inline double atMost(double t, double highest)
{
    return t > highest ? highest : t;
}

// Whether x is neither below `bound` nor NaN.
LUMASIL_ALWAYS_INLINE inline bool allAtLeast(double x, double bound)
{
    return x >= bound;
}

// Two doubles that go through the same steps side by side, such as the two
// halves of the tank or the two diffuser chains. Every operation is the plain
// IEEE operation on each lane, never fused or reordered, so each lane holds
// exactly the bits the same code would give on a single double.
//
// ScalarDoublePair is plain C++ on every target; DoublePair is the SSE2 form
// where the target has it. Both are always compiled where possible so that
// they can be checked against each other.
class ScalarDoublePair
{
public:
    ScalarDoublePair() = default;
    LUMASIL_ALWAYS_INLINE ScalarDoublePair(double lane0, double lane1) : a(lane0), b(lane1) {}
    // A constant in an expression stands for itself in both lanes.
    LUMASIL_ALWAYS_INLINE ScalarDoublePair(double v) : a(v), b(v) {}

    LUMASIL_ALWAYS_INLINE double lane0() const { return a; }
    LUMASIL_ALWAYS_INLINE double lane1() const { return b; }
    // The lanes exchanged.
    LUMASIL_ALWAYS_INLINE ScalarDoublePair swapped() const { return {b, a}; }

    LUMASIL_ALWAYS_INLINE friend ScalarDoublePair operator+(ScalarDoublePair x, ScalarDoublePair y)
    {
        return {x.a + y.a, x.b + y.b};
    }
    LUMASIL_ALWAYS_INLINE friend ScalarDoublePair operator-(ScalarDoublePair x, ScalarDoublePair y)
    {
        return {x.a - y.a, x.b - y.b};
    }
    LUMASIL_ALWAYS_INLINE friend ScalarDoublePair operator*(ScalarDoublePair x, ScalarDoublePair y)
    {
        return {x.a * y.a, x.b * y.b};
    }
    LUMASIL_ALWAYS_INLINE friend ScalarDoublePair operator/(ScalarDoublePair x, ScalarDoublePair y)
    {
        return {x.a / y.a, x.b / y.b};
    }

    LUMASIL_ALWAYS_INLINE friend ScalarDoublePair
    clampDelay(ScalarDoublePair t, ScalarDoublePair lowest, ScalarDoublePair highest)
    {
        return {PatchEngine::clampDelay(t.a, lowest.a, highest.a),
                PatchEngine::clampDelay(t.b, lowest.b, highest.b)};
    }

    // Per lane t, or `highest` where t is above it; t must not be NaN.
    LUMASIL_ALWAYS_INLINE friend ScalarDoublePair atMost(ScalarDoublePair t,
                                                         ScalarDoublePair highest)
    {
        return {t.a > highest.a ? highest.a : t.a, t.b > highest.b ? highest.b : t.b};
    }

    // Whether neither lane is below `bound` or NaN.
    LUMASIL_ALWAYS_INLINE friend bool allAtLeast(ScalarDoublePair x, double bound)
    {
        return x.a >= bound && x.b >= bound;
    }

private:
    double a = 0.0;
    double b = 0.0;
};

#if defined(__GNUC__) || defined(__clang__)
#define LUMASIL_DOUBLE_PAIR_VECTOR 1

// Two doubles in the compiler's generic vectors: the processor's own two-lane
// unit where it has one (NEON on 64-bit ARM, SSE2 on x86-64), plain code where
// not. The form of the SIMD kernels for processors without one of their own.
class VectorDoublePair
{
    typedef double Lanes __attribute__((vector_size(16)));

public:
    LUMASIL_ALWAYS_INLINE VectorDoublePair() : v{0.0, 0.0} {}
    LUMASIL_ALWAYS_INLINE VectorDoublePair(double lane0, double lane1) : v{lane0, lane1} {}
    LUMASIL_ALWAYS_INLINE VectorDoublePair(double x) : v{x, x} {}

    LUMASIL_ALWAYS_INLINE double lane0() const { return v[0]; }
    LUMASIL_ALWAYS_INLINE double lane1() const { return v[1]; }
    LUMASIL_ALWAYS_INLINE VectorDoublePair swapped() const { return {v[1], v[0]}; }

    LUMASIL_ALWAYS_INLINE friend VectorDoublePair operator+(VectorDoublePair x, VectorDoublePair y)
    {
        return VectorDoublePair(x.v + y.v);
    }
    LUMASIL_ALWAYS_INLINE friend VectorDoublePair operator-(VectorDoublePair x, VectorDoublePair y)
    {
        return VectorDoublePair(x.v - y.v);
    }
    LUMASIL_ALWAYS_INLINE friend VectorDoublePair operator*(VectorDoublePair x, VectorDoublePair y)
    {
        return VectorDoublePair(x.v * y.v);
    }
    LUMASIL_ALWAYS_INLINE friend VectorDoublePair operator/(VectorDoublePair x, VectorDoublePair y)
    {
        return VectorDoublePair(x.v / y.v);
    }

    LUMASIL_ALWAYS_INLINE friend VectorDoublePair
    clampDelay(VectorDoublePair t, VectorDoublePair lowest, VectorDoublePair highest)
    {
        // A NaN compares false both times and gives lowest, as in the scalar clamp.
        const Lanes raised = t.v > lowest.v ? t.v : lowest.v;
        return VectorDoublePair(t.v > highest.v ? highest.v : raised);
    }

    LUMASIL_ALWAYS_INLINE friend VectorDoublePair atMost(VectorDoublePair t,
                                                         VectorDoublePair highest)
    {
        return VectorDoublePair(t.v > highest.v ? highest.v : t.v);
    }

    LUMASIL_ALWAYS_INLINE friend bool allAtLeast(VectorDoublePair x, double bound)
    {
        return x.v[0] >= bound && x.v[1] >= bound;
    }

private:
    LUMASIL_ALWAYS_INLINE explicit VectorDoublePair(Lanes lanes) : v(lanes) {}

    Lanes v;
};

#endif

#if LUMASIL_DOUBLE_PAIR_SSE2

class SseDoublePair
{
public:
    LUMASIL_ALWAYS_INLINE SseDoublePair() : v(_mm_setzero_pd()) {}
    LUMASIL_ALWAYS_INLINE SseDoublePair(double lane0, double lane1) : v(_mm_set_pd(lane1, lane0)) {}
    LUMASIL_ALWAYS_INLINE SseDoublePair(double x) : v(_mm_set1_pd(x)) {}
    LUMASIL_ALWAYS_INLINE explicit SseDoublePair(__m128d lanes) : v(lanes) {}
    LUMASIL_ALWAYS_INLINE __m128d lanes() const { return v; }

    LUMASIL_ALWAYS_INLINE double lane0() const { return _mm_cvtsd_f64(v); }
    LUMASIL_ALWAYS_INLINE double lane1() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
    LUMASIL_ALWAYS_INLINE SseDoublePair swapped() const
    {
        return SseDoublePair(_mm_shuffle_pd(v, v, 1));
    }

    LUMASIL_ALWAYS_INLINE friend SseDoublePair operator+(SseDoublePair x, SseDoublePair y)
    {
        return SseDoublePair(_mm_add_pd(x.v, y.v));
    }
    LUMASIL_ALWAYS_INLINE friend SseDoublePair operator-(SseDoublePair x, SseDoublePair y)
    {
        return SseDoublePair(_mm_sub_pd(x.v, y.v));
    }
    LUMASIL_ALWAYS_INLINE friend SseDoublePair operator*(SseDoublePair x, SseDoublePair y)
    {
        return SseDoublePair(_mm_mul_pd(x.v, y.v));
    }
    LUMASIL_ALWAYS_INLINE friend SseDoublePair operator/(SseDoublePair x, SseDoublePair y)
    {
        return SseDoublePair(_mm_div_pd(x.v, y.v));
    }

    LUMASIL_ALWAYS_INLINE friend SseDoublePair clampDelay(SseDoublePair t, SseDoublePair lowest,
                                                          SseDoublePair highest)
    {
        // maxpd returns its second operand unless the first is greater, NaN included.
        const __m128d raised = _mm_max_pd(t.v, lowest.v);
        const __m128d above = _mm_cmpgt_pd(t.v, highest.v);
        return SseDoublePair(_mm_or_pd(_mm_and_pd(above, highest.v), _mm_andnot_pd(above, raised)));
    }

    LUMASIL_ALWAYS_INLINE friend SseDoublePair atMost(SseDoublePair t, SseDoublePair highest)
    {
        // minpd gives its second operand unless the first is less: equal
        // values are the same number either way.
        return SseDoublePair(_mm_min_pd(t.v, highest.v));
    }

    LUMASIL_ALWAYS_INLINE friend bool allAtLeast(SseDoublePair x, double bound)
    {
        return _mm_movemask_pd(_mm_cmpge_pd(x.v, _mm_set1_pd(bound))) == 3;
    }

private:
    __m128d v;
};

using DoublePair = SseDoublePair;

#else

using DoublePair = ScalarDoublePair;

#endif

} // namespace PatchEngine
