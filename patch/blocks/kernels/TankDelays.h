#pragma once

// The delay of every section of the tank in samples, for one sample of the loop (TankLoop.h):
// from the half's smoothed size, the section's length and its modulation tap, the trailing
// allpasses read that much shorter than the loop allpass. Two lanes of a Pair are one section in
// both halves; a Quad holds two sections.

#include "patch/blocks/Tank.h"
#include "patch/blocks/kernels/Unrolled.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace PatchEngine
{

template <typename Pair, typename Quad>
struct TankDelays
{
    static constexpr std::size_t numSections = TankSections::count;

    // Every section's delay in samples for one sample, `PerVector` sections to
    // a V (one pair of lanes each): a pair of lanes is one section, a quad two.
    template <typename V, std::size_t PerVector>
    struct Of
    {
        static constexpr std::size_t vectors = (numSections + PerVector - 1) / PerVector;
        V of[vectors];

        LUMASIL_ALWAYS_INLINE Pair at(std::size_t section) const
        {
            return half(of[section / PerVector], section % PerVector);
        }
    };
    LUMASIL_ALWAYS_INLINE static Pair half(Pair v, std::size_t) { return v; }
    LUMASIL_ALWAYS_INLINE static Pair half(const Quad& v, std::size_t i)
    {
        return i == 0 ? v.first() : v.second();
    }
    template <typename V>
    LUMASIL_ALWAYS_INLINE static V join(Pair first, Pair second)
    {
        if constexpr (std::is_same_v<V, Pair>)
            return first;
        else
            return V(first, second);
    }

    // Milliseconds to samples: multiply by the rate first, then divide.
    template <typename V>
    LUMASIL_ALWAYS_INLINE static V samplesOf(V size, V lengthMs, V mod, V rate)
    {
        return ((size * lengthMs + mod) * rate) / V(1000.0);
    }

    template <typename V, std::size_t PerVector>
    LUMASIL_ALWAYS_INLINE static Of<V, PerVector> of(Pair size, const double* mod, double rate)
    {
        using D = Of<V, PerVector>;
        D d;
        unrolled<D::vectors>(
            [&](auto v) LUMASIL_ALWAYS_INLINE
            {
                // The last vector repeats its last section where the sections run out.
                constexpr std::size_t a = v * PerVector;
                constexpr std::size_t b = std::min(a + PerVector - 1, numSections - 1);
                constexpr auto& sa = TankSections::sections[a];
                constexpr auto& sb = TankSections::sections[b];
                constexpr std::size_t tapA = TankSections::tapAt(sa.tapOffset);
                constexpr std::size_t tapB = TankSections::tapAt(sb.tapOffset);
                d.of[v] = samplesOf(join<V>(size, size),
                                    join<V>(Pair(sa.lengthMs[0], sa.lengthMs[1]),
                                            Pair(sb.lengthMs[0], sb.lengthMs[1])),
                                    join<V>(Pair(mod[tapA]), Pair(mod[tapB])), V(rate));
            });
        // The trailing allpasses are read that much shorter than the loop allpass.
        const Pair loop = d.at(TankSections::loopAllpass);
        unrolled<numSections>(
            [&](auto s) LUMASIL_ALWAYS_INLINE
            {
                if constexpr (TankSections::sections[s].shortOfLoop)
                {
                    constexpr std::size_t v = s / PerVector, lane = s % PerVector;
                    const Pair shorter = loop - d.at(s);
                    if constexpr (PerVector == 1)
                        d.of[v] = shorter;
                    else if constexpr (v + 1 == D::vectors && numSections % PerVector != 0)
                        d.of[v] = join<V>(shorter, shorter); // the repeated last section
                    else if constexpr (lane == 0)
                        d.of[v] = join<V>(shorter, d.at(s + 1));
                    else
                        d.of[v] = join<V>(d.at(s - 1), shorter);
                }
            });
        return d;
    }
};

} // namespace PatchEngine
