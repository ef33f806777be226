#pragma once

#include "patch/ParameterTable.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace PatchEngine
{

// The order in which the main patcher bangs its parameters at start-up.
// Parameters are sorted by priority with a Lomuto quicksort that carries the
// index list along. The sort is not stable, and the resulting order is part of
// the patch's behaviour (routes that share a target see their values in this
// order), so it must not be replaced by a stable sort.
class StartupOrder
{
public:
    // Sorts priorities[lo..hi] ascending (inclusive bounds), moving indices alongside.
    static void lomutoQuickSort(std::int64_t* priorities, std::size_t* indices, std::int64_t lo,
                                std::int64_t hi);

    // The main patcher's parameter indices in start-up order.
    static std::array<std::size_t, ParameterTable::count> mainPatcherOrder();
};

} // namespace PatchEngine
