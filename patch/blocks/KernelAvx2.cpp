// The blocks' loops with four-lane AVX2 vectors. This file alone is compiled
// with -mavx2 (and still without contraction into FMA), and runs only where
// the processor reports AVX2. Everything it defines has internal linkage or
// is forced inline, so none of its code can stand in for portable code.
#include "patch/blocks/InputDiffuserLoop.h"
#include "patch/blocks/KernelEntry.h"
#include "patch/blocks/TankLoop.h"

#if LUMASIL_KERNEL_AVX2
#include <immintrin.h>
#endif

namespace PatchEngine
{

#if LUMASIL_KERNEL_AVX2

namespace
{

// Two consecutive samples of a pair in one vector: lanes 0 and 1 the first
// sample's pair, lanes 2 and 3 the next sample's.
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

    SseDoublePair first() const { return SseDoublePair(_mm256_castpd256_pd128(v)); }
    SseDoublePair second() const { return SseDoublePair(_mm256_extractf128_pd(v, 1)); }

    friend AvxQuad operator+(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_add_pd(x.v, y.v)); }
    friend AvxQuad operator-(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_sub_pd(x.v, y.v)); }
    friend AvxQuad operator*(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_mul_pd(x.v, y.v)); }
    friend AvxQuad operator/(AvxQuad x, AvxQuad y) { return AvxQuad(_mm256_div_pd(x.v, y.v)); }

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

    // As PairQuad::readTwoSamples and PairQuad::readFour. Each lane's four
    // samples are one contiguous load unless they wrap round the end of the
    // buffer.
    template <typename Line>
    static AvxQuad readTwoSamples(const Line& a, const Line& b, AvxQuad t)
    {
        const __m256d origin =
            _mm256_set_pd(b.nextOrigin(), a.nextOrigin(), b.origin(), a.origin());
        return readFour(a, b, a, b, AvxQuad(origin), t);
    }

    template <typename Line>
    static AvxQuad readFour(const Line& l0, const Line& l1, const Line& l2, const Line& l3,
                            AvxQuad origin, AvxQuad t, double* floors = nullptr)
    {
        const __m256d highest = _mm256_set_pd(l3.highestDelay(), l2.highestDelay(),
                                              l1.highestDelay(), l0.highestDelay());
        // minpd gives its second operand unless the first is less: equal
        // values are the same number either way, and t is not NaN here.
        const __m256d clamped = _mm256_min_pd(t.v, highest);
        const __m256d r = _mm256_sub_pd(origin.v, clamped);
        // r is finite and non-negative after the clamp: floor is exact.
        const __m256d i = _mm256_floor_pd(r);
        alignas(32) double base[4];
        _mm256_store_pd(base, i);
        if (floors != nullptr)
            _mm256_storeu_pd(floors, i);

        const Line* line[4] = {&l0, &l1, &l2, &l3};
        __m256d row[4];
        for (int lane = 0; lane < 4; ++lane)
            row[lane] = rowOf(*line[lane], base[lane]);
        return interpolate(row, r, i);
    }

    // The same for lines that step together: one mask for all four, so the
    // start positions are worked out side by side and one test tells whether
    // every lane's four samples lie in a row.
    static AvxQuad readFourInStep(const LockstepLine& l0, const LockstepLine& l1,
                                  const LockstepLine& l2, const LockstepLine& l3, AvxQuad origin,
                                  AvxQuad highest, AvxQuad t)
    {
        const __m256d clamped = _mm256_min_pd(t.v, highest.v);
        const __m256d r = _mm256_sub_pd(origin.v, clamped);
        const __m256d i = _mm256_floor_pd(r);
        // i lies in [0, 2^31): a lockstep buffer holds at most 2^30 samples.
        const __m128i mask = _mm_set1_epi32(std::int32_t(l0.memoryMask()));
        const __m128i from = _mm_and_si128(_mm256_cvttpd_epi32(i), mask);
        const __m128i wraps = _mm_cmpgt_epi32(from, _mm_sub_epi32(mask, _mm_set1_epi32(3)));
        __m256d row[4];
        if (_mm_movemask_epi8(wraps) == 0)
        {
            row[0] = _mm256_loadu_pd(l0.memoryBase() + _mm_cvtsi128_si32(from));
            row[1] = _mm256_loadu_pd(l1.memoryBase() + _mm_extract_epi32(from, 1));
            row[2] = _mm256_loadu_pd(l2.memoryBase() + _mm_extract_epi32(from, 2));
            row[3] = _mm256_loadu_pd(l3.memoryBase() + _mm_extract_epi32(from, 3));
        }
        else
        {
            alignas(32) double base[4];
            _mm256_store_pd(base, i);
            row[0] = rowOf(l0, base[0]);
            row[1] = rowOf(l1, base[1]);
            row[2] = rowOf(l2, base[2]);
            row[3] = rowOf(l3, base[3]);
        }
        return interpolate(row, r, i);
    }

private:
    // The four samples from floor position `first` of a line.
    template <typename Line>
    static __m256d rowOf(const Line& l, double first)
    {
        const std::uint64_t from = std::uint64_t(std::int64_t(first)) & l.memoryMask();
        if (from + 3 <= l.memoryMask() && l.memoryStride() == 1)
            return _mm256_loadu_pd(l.memoryBase() + from);
        alignas(32) double y[4];
        l.gather(first, y);
        return _mm256_load_pd(y);
    }

    // The cubic reads from each lane's four samples (a row per lane) at
    // positions r starting from floor positions i.
    static AvxQuad interpolate(const __m256d row[4], __m256d r, __m256d i)
    {
        // Rows of four samples per lane into one vector per sample position.
        const __m256d t0 = _mm256_unpacklo_pd(row[0], row[1]);
        const __m256d t1 = _mm256_unpackhi_pd(row[0], row[1]);
        const __m256d t2 = _mm256_unpacklo_pd(row[2], row[3]);
        const __m256d t3 = _mm256_unpackhi_pd(row[2], row[3]);
        const AvxQuad y0(_mm256_permute2f128_pd(t0, t2, 0x20));
        const AvxQuad y1(_mm256_permute2f128_pd(t1, t3, 0x20));
        const AvxQuad y2(_mm256_permute2f128_pd(t0, t2, 0x31));
        const AvxQuad y3(_mm256_permute2f128_pd(t1, t3, 0x31));
        return DelayLine::cubicInterpolate(AvxQuad(r) - AvxQuad(i), y0, y1, y2, y3);
    }

    __m256d v;
};

struct Avx2Form
{
    using Pair = SseDoublePair;
    using Quad = AvxQuad;
    static constexpr bool readsAhead = true;

    // Four taps at a time, each lane the steps of ModulationTap::operator().
    template <std::size_t N>
    static void readTaps(const TapSet<N>& taps, double phase, double depth, double* out)
    {
        static_assert(N % 4 == 0, "taps in fours");
        constexpr std::size_t quads = N / 4;
        const __m256d twoPow52 = _mm256_set1_pd(4503599627370496.0);
        __m256d scaled[quads];
        bool inRange = taps.shared;
        for (std::size_t q = 0; q < quads; ++q)
        {
            scaled[q] = _mm256_mul_pd(
                _mm256_add_pd(_mm256_set1_pd(phase), _mm256_loadu_pd(taps.offsets + 4 * q)),
                _mm256_set1_pd(ModulationTap::fixedPointScale));
            // Within [0, 2^52) truncation is exact and the integer sits in the
            // mantissa of 2^52 + x; anything else (NaN too) goes tap by tap.
            const __m256d within =
                _mm256_and_pd(_mm256_cmp_pd(scaled[q], _mm256_setzero_pd(), _CMP_GE_OQ),
                              _mm256_cmp_pd(scaled[q], twoPow52, _CMP_LT_OQ));
            inRange = inRange && _mm256_movemask_pd(within) == 0xf;
        }
        if (!inRange)
        {
            taps.readEach(phase, depth, out);
            return;
        }
        const __m256i low32 = _mm256_set1_epi64x(0xffffffff);
        const __m256i entryMask = _mm256_set1_epi64x(0x3fff);
        const __m256i fractionMask = _mm256_set1_epi64x(0x3ffff);
        const __m256i twoPow52Bits = _mm256_castpd_si256(twoPow52);
        const __m256i stride = _mm256_set1_epi64x(std::int64_t(taps.stride));
        for (std::size_t q = 0; q < quads; ++q)
        {
            const __m256d whole =
                _mm256_round_pd(scaled[q], _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256i u =
                _mm256_and_si256(_mm256_castpd_si256(_mm256_add_pd(whole, twoPow52)), low32);
            const __m256i k0 = _mm256_and_si256(_mm256_srli_epi64(u, 18), entryMask);
            const __m256i k1 =
                _mm256_and_si256(_mm256_add_epi64(k0, _mm256_set1_epi64x(1)), entryMask);
            const __m256d f =
                _mm256_mul_pd(_mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(
                                                _mm256_and_si256(u, fractionMask), twoPow52Bits)),
                                            twoPow52),
                              _mm256_set1_pd(ModulationTap::fractionScale));
            __m256d t0, t1;
            const bool wraps =
                _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(k0, entryMask))) != 0;
            if (taps.stride == 1 && !wraps)
            {
                // Each tap's two entries are neighbours: one load of two per
                // tap instead of two gathers, which cost far more.
                const __m128i k01 = _mm256_castsi256_si128(k0);
                const __m128i k23 = _mm256_extracti128_si256(k0, 1);
                const double* table = taps.table;
                const __m256d even = _mm256_set_m128d(_mm_loadu_pd(table + _mm_cvtsi128_si64(k23)),
                                                      _mm_loadu_pd(table + _mm_cvtsi128_si64(k01)));
                const __m256d odd =
                    _mm256_set_m128d(_mm_loadu_pd(table + _mm_extract_epi64(k23, 1)),
                                     _mm_loadu_pd(table + _mm_extract_epi64(k01, 1)));
                t0 = _mm256_unpacklo_pd(even, odd);
                t1 = _mm256_unpackhi_pd(even, odd);
            }
            else
            {
                t0 = _mm256_i64gather_pd(taps.table, _mm256_mul_epu32(k0, stride), 8);
                t1 = _mm256_i64gather_pd(taps.table, _mm256_mul_epu32(k1, stride), 8);
            }
            const __m256d c = _mm256_add_pd(t0, _mm256_mul_pd(_mm256_sub_pd(t1, t0), f));
            const __m256d m =
                _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(c, _mm256_set1_pd(1.0)),
                                                          _mm256_set1_pd(0.5)),
                                            _mm256_setzero_pd()),
                              _mm256_set1_pd(depth));
            _mm256_storeu_pd(out + 4 * q, m);
        }
    }
};

} // namespace

LUMASIL_DEFINE_KERNEL(Avx2Kernel, Avx2Form)

#endif

} // namespace PatchEngine
