#include "patch/StartupOrder.h"

#include "patch/ParameterTable.h"

#include <utility>

namespace PatchEngine
{

void StartupOrder::lomutoQuickSort(std::int64_t* priorities, std::size_t* indices, std::int64_t lo,
                                   std::int64_t hi)
{
    // Recurse into the left part, iterate over the right one.
    while (lo < hi)
    {
        const std::int64_t pivot = priorities[hi];
        std::int64_t store = lo;
        for (std::int64_t j = lo; j < hi; ++j)
        {
            if (priorities[j] <= pivot)
            {
                std::swap(priorities[store], priorities[j]);
                std::swap(indices[store], indices[j]);
                ++store;
            }
        }
        std::swap(priorities[store], priorities[hi]);
        std::swap(indices[store], indices[hi]);
        lomutoQuickSort(priorities, indices, lo, store - 1);
        lo = store + 1;
    }
}

std::array<std::size_t, ParameterTable::count> StartupOrder::mainPatcherOrder()
{
    // The parameters of the first release in the order their priorities sort to; the sort is not
    // stable, so rows appended since stay out of it and follow in row order.
    constexpr std::size_t sorted = ParameterTable::FirstRelease::count;
    std::array<std::size_t, ParameterTable::count> indices{};
    std::array<std::int64_t, ParameterTable::count> priorities{};
    for (std::size_t i = 0; i < indices.size(); ++i)
    {
        indices[i] = i;
        priorities[i] = ParameterTable::row(i).patch.startupPriority;
    }
    lomutoQuickSort(priorities.data(), indices.data(), 0, static_cast<std::int64_t>(sorted) - 1);
    return indices;
}

} // namespace PatchEngine
