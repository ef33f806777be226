#pragma once

#include "patch/blocks/kernels/DoublePair.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace PatchEngine
{

// f(i) for i = 0 .. N-1 in order, each i a compile-time constant (std::integral_constant), so
// that tables indexed by i fold into the code.
template <typename F, std::size_t... I>
LUMASIL_ALWAYS_INLINE inline void unrolled(F&& f, std::index_sequence<I...>)
{
    (f(std::integral_constant<std::size_t, I>()), ...);
}
template <std::size_t N, typename F>
LUMASIL_ALWAYS_INLINE inline void unrolled(F&& f)
{
    unrolled(f, std::make_index_sequence<N>());
}

} // namespace PatchEngine
