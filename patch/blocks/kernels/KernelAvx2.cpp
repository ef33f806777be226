// The blocks' loops with four-lane AVX2 vectors. This file alone is compiled
// with -mavx2 (and still without contraction into FMA), and runs only where
// the processor reports AVX2. Everything it defines has internal linkage or
// is forced inline, so none of its code can stand in for code of other forms.
#include "patch/blocks/kernels/KernelForm.h"
#include "patch/blocks/kernels/TapArithmetic.h"

#if LUMASIL_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace PatchEngine
{

#if LUMASIL_KERNEL_AVX2

namespace
{

// Four lanes of doubles: four lines side by side, or two consecutive samples
// of a pair (lanes 0 and 1 the first sample's pair, lanes 2 and 3 the next).
class AvxQuad
{
public:
    AvxQuad() : v(_mm256_setzero_pd()) {}
    AvxQuad(double x) : v(_mm256_set1_pd(x)) {}
    AvxQuad(SseDoublePair first, SseDoublePair second)
        : v(_mm256_set_m128d(second.lanes(), first.lanes()))
    {
    }
    AvxQuad(double l0, double l1, double l2, double l3) : v(_mm256_set_pd(l3, l2, l1, l0)) {}
    explicit AvxQuad(__m256d lanes) : v(lanes) {}
    __m256d lanes() const { return v; }

    SseDoublePair first() const { return SseDoublePair(_mm256_castpd256_pd128(v)); }
    SseDoublePair second() const { return SseDoublePair(_mm256_extractf128_pd(v, 1)); }

    friend AvxQuad operator+(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_add_pd(x.v, y.v)); }
    friend AvxQuad operator-(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_sub_pd(x.v, y.v)); }
    friend AvxQuad operator*(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_mul_pd(x.v, y.v)); }
    friend AvxQuad operator/(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_div_pd(x.v, y.v)); }
    // minpd gives its second operand unless the first is less: equal values are
    // the same number either way, and the callers' t is not NaN.
    friend AvxQuad atMost(AvxQuad t, AvxQuad highest)
    {
        return AvxQuad(_mm256_min_pd(t.v, highest.v));
    }

    friend bool allWithin(AvxQuad x, double lowest, double highest)
    {
        const __m256d above = _mm256_cmp_pd(x.v, _mm256_set1_pd(lowest), _CMP_GE_OQ);
        const __m256d below = _mm256_cmp_pd(x.v, _mm256_set1_pd(highest), _CMP_LE_OQ);
        return _mm256_movemask_pd(_mm256_and_pd(above, below)) == 0xf;
    }

    friend bool allAtLeast(AvxQuad x, double bound)
    {
        // Ordered compare: a NaN lane fails.
        return _mm256_movemask_pd(_mm256_cmp_pd(x.v, _mm256_set1_pd(bound), _CMP_GE_OQ)) == 0xf;
    }

    // The windows of the reads of CubicRead.h. Each lane's four samples are
    // one contiguous load unless they wrap round the end of the buffer.
    template <typename Line>
    struct FourLines
    {
        const Line* line[4];
        double* floors;

        LUMASIL_ALWAYS_INLINE AvxQuad gather(AvxQuad r, AvxQuad y[4]) const
        {
            // r is finite and non-negative after the clamp: floor is exact.
            const __m256d i = _mm256_floor_pd(r.v);
            alignas(32) double base[4];
            _mm256_store_pd(base, i);
            if (floors != nullptr)
                _mm256_storeu_pd(floors, i);
            __m256d row[4];
            for (int lane = 0; lane < 4; ++lane)
                row[lane] = rowOf(*line[lane], base[lane]);
            transpose(row, y);
            return AvxQuad(i);
        }
    };
    template <typename Line>
    LUMASIL_ALWAYS_INLINE static FourLines<Line>
    window(const Line& l0, const Line& l1, const Line& l2, const Line& l3, double* floors)
    {
        return {{&l0, &l1, &l2, &l3}, floors};
    }

    // Lines that step together: one mask for all four, so the start positions
    // are worked out side by side and one test tells whether every lane's four
    // samples lie in a row.
    struct FourInStep
    {
        const LockstepLine* line[4];

        LUMASIL_ALWAYS_INLINE AvxQuad gather(AvxQuad r, AvxQuad y[4]) const
        {
            const __m256d i = _mm256_floor_pd(r.v);
            // i lies in [0, 2^31): a lockstep buffer holds at most 2^30 samples.
            const __m128i mask = _mm_set1_epi32(std::int32_t(line[0]->memoryMask()));
            const __m128i from = _mm_and_si128(_mm256_cvttpd_epi32(i), mask);
            const __m128i wraps = _mm_cmpgt_epi32(from, _mm_sub_epi32(mask, _mm_set1_epi32(3)));
            __m256d row[4];
            if (_mm_movemask_epi8(wraps) == 0)
            {
                row[0] = _mm256_loadu_pd(line[0]->memoryBase() + _mm_cvtsi128_si32(from));
                row[1] = _mm256_loadu_pd(line[1]->memoryBase() + _mm_extract_epi32(from, 1));
                row[2] = _mm256_loadu_pd(line[2]->memoryBase() + _mm_extract_epi32(from, 2));
                row[3] = _mm256_loadu_pd(line[3]->memoryBase() + _mm_extract_epi32(from, 3));
            }
            else
            {
                alignas(32) double base[4];
                _mm256_store_pd(base, i);
                for (int lane = 0; lane < 4; ++lane)
                    row[lane] = rowOf(*line[lane], base[lane]);
            }
            transpose(row, y);
            return AvxQuad(i);
        }
    };
    LUMASIL_ALWAYS_INLINE static FourInStep inStepWindow(const LockstepLine& l0,
                                                         const LockstepLine& l1,
                                                         const LockstepLine& l2,
                                                         const LockstepLine& l3)
    {
        return {{&l0, &l1, &l2, &l3}};
    }

private:
    // The four samples from floor position `first` of a line.
    template <typename Line>
    LUMASIL_ALWAYS_INLINE static __m256d rowOf(const Line& l, double first)
    {
        const std::uint64_t from = std::uint64_t(std::int64_t(first)) & l.memoryMask();
        if (from + 3 <= l.memoryMask() && l.memoryStride() == 1)
            return _mm256_loadu_pd(l.memoryBase() + from);
        alignas(32) double y[4];
        l.gather(first, y);
        return _mm256_load_pd(y);
    }

    // Rows of four samples per lane into one vector per sample position.
    LUMASIL_ALWAYS_INLINE static void transpose(const __m256d row[4], AvxQuad y[4])
    {
        const __m256d t0 = _mm256_unpacklo_pd(row[0], row[1]);
        const __m256d t1 = _mm256_unpackhi_pd(row[0], row[1]);
        const __m256d t2 = _mm256_unpacklo_pd(row[2], row[3]);
        const __m256d t3 = _mm256_unpackhi_pd(row[2], row[3]);
        y[0] = AvxQuad(_mm256_permute2f128_pd(t0, t2, 0x20));
        y[1] = AvxQuad(_mm256_permute2f128_pd(t1, t3, 0x20));
        y[2] = AvxQuad(_mm256_permute2f128_pd(t0, t2, 0x31));
        y[3] = AvxQuad(_mm256_permute2f128_pd(t1, t3, 0x31));
    }

    __m256d v;
};

// Four lanes of a tap's fixed-point phase, each the low 32 bits in a 64-bit lane.
class AvxFixed
{
public:
    explicit AvxFixed(__m256i lanes) : v(lanes) {}
    __m256i lanes() const { return v; }

    friend AvxFixed operator>>(AvxFixed x, int bits)
    {
        return AvxFixed(_mm256_srli_epi64(x.v, bits));
    }
    friend AvxFixed operator&(AvxFixed x, std::int64_t m)
    {
        return AvxFixed(_mm256_and_si256(x.v, _mm256_set1_epi64x(m)));
    }
    friend AvxFixed operator+(AvxFixed x, std::int64_t a)
    {
        return AvxFixed(_mm256_add_epi64(x.v, _mm256_set1_epi64x(a)));
    }

private:
    __m256i v;
};

// A constant, not a vector: nothing in this file may run before the processor is known to
// have AVX2, static initialisers included.
constexpr double twoPow52 = 4503599627370496.0;

// The tap arithmetic's numbers for positions known to lie in [0, 2^52): there
// truncation is exact, and the integer sits in the mantissa of 2^52 + x.
LUMASIL_ALWAYS_INLINE inline AvxFixed fixedPhase(AvxQuad position)
{
    const __m256d whole = _mm256_round_pd(position.lanes(), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return AvxFixed(
        _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(whole, _mm256_set1_pd(twoPow52))),
                         _mm256_set1_epi64x(0xffffffff)));
}
LUMASIL_ALWAYS_INLINE inline AvxQuad toReal(AvxFixed x)
{
    const __m256d offset = _mm256_set1_pd(twoPow52);
    return AvxQuad(_mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(x.lanes(), _mm256_castpd_si256(offset))), offset));
}

// The cosine table read four taps at a time.
struct AvxTapTable
{
    const double* data;
    std::uint64_t stride;

    LUMASIL_ALWAYS_INLINE void entries(AvxFixed k0, AvxFixed k1, AvxQuad& t0, AvxQuad& t1) const
    {
        const __m256i last = _mm256_set1_epi64x(TapArithmetic::tableSize - 1);
        const bool wraps =
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(k0.lanes(), last))) != 0;
        if (stride == 1 && !wraps)
        {
            // Each tap's two entries are neighbours: one load of two per tap
            // instead of two gathers, which cost far more.
            const __m128i k01 = _mm256_castsi256_si128(k0.lanes());
            const __m128i k23 = _mm256_extracti128_si256(k0.lanes(), 1);
            const __m256d even = _mm256_set_m128d(_mm_loadu_pd(data + _mm_cvtsi128_si64(k23)),
                                                  _mm_loadu_pd(data + _mm_cvtsi128_si64(k01)));
            const __m256d odd = _mm256_set_m128d(_mm_loadu_pd(data + _mm_extract_epi64(k23, 1)),
                                                 _mm_loadu_pd(data + _mm_extract_epi64(k01, 1)));
            t0 = AvxQuad(_mm256_unpacklo_pd(even, odd));
            t1 = AvxQuad(_mm256_unpackhi_pd(even, odd));
            return;
        }
        const __m256i lanesApart = _mm256_set1_epi64x(std::int64_t(stride));
        t0 = AvxQuad(_mm256_i64gather_pd(data, _mm256_mul_epu32(k0.lanes(), lanesApart), 8));
        t1 = AvxQuad(_mm256_i64gather_pd(data, _mm256_mul_epu32(k1.lanes(), lanesApart), 8));
    }
};

struct Avx2Form
{
    using Pair = SseDoublePair;
    using Quad = AvxQuad;
    static constexpr bool readsAhead = true;

    // Four taps at a time; any position outside [0, 2^52) (NaN too) sends the
    // whole set tap by tap.
    template <std::size_t N>
    static void readTaps(const TapSet<N>& taps, double phase, double depth, double* out)
    {
        static_assert(N % 4 == 0, "taps in fours");
        constexpr std::size_t quads = N / 4;
        AvxQuad position[quads];
        bool inRange = taps.shared;
        for (std::size_t q = 0; q < quads; ++q)
        {
            position[q] =
                tapPosition(AvxQuad(phase), AvxQuad(_mm256_loadu_pd(taps.offsets + 4 * q)));
            const __m256d within = _mm256_and_pd(
                _mm256_cmp_pd(position[q].lanes(), _mm256_setzero_pd(), _CMP_GE_OQ),
                _mm256_cmp_pd(position[q].lanes(), _mm256_set1_pd(twoPow52), _CMP_LT_OQ));
            inRange = inRange && _mm256_movemask_pd(within) == 0xf;
        }
        if (!inRange)
        {
            taps.readEach(phase, depth, out);
            return;
        }
        const AvxTapTable table{taps.table, taps.stride};
        for (std::size_t q = 0; q < quads; ++q)
            _mm256_storeu_pd(out + 4 * q,
                             tapModulation(position[q], AvxQuad(depth), table).lanes());
    }
};

} // namespace

const KernelEntries* const avx2KernelEntries = &KernelForm<Avx2Form>::entries;

#else

const KernelEntries* const avx2KernelEntries = nullptr;

#endif

} // namespace PatchEngine
