#pragma once

// The data references the main patcher would own for the two reverb blocks,
// with the cosine table filled and every line bound and prepared.

#include "patch/blocks/CosineTable.h"
#include "patch/blocks/InputDiffuser.h"
#include "patch/blocks/Tank.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace BlockTest
{

using namespace PatchEngine;

// The input diffusion's lines come last.
constexpr DataRefIndex numDataRefs =
    InputDiffuser::firstDataRefIndex + DataRefIndex(InputDiffuser::numDelayLines);

inline const char* dataRefName(DataRefIndex i)
{
    if (i == CosineTable::dataRefIndex)
        return CosineTable::dataRefName;
    if (const char* name = Tank::dataRefName(i))
        return name;
    return InputDiffuser::dataRefName(i);
}

struct BlockRig
{
    std::vector<DataRef> refs;
    Tank tank;
    InputDiffuser input;

    explicit BlockRig(double sampleRate) : refs(numDataRefs)
    {
        for (DataRefIndex i = 0; i < numDataRefs; ++i)
        {
            refs[i].setName(dataRefName(i));
            refs[i].setIndex(i);
            refs[i].setInternal(true);
        }
        CosineTable::setUp(refs[CosineTable::dataRefIndex], sampleRate);
        for (DataRefIndex i = 0; i < numDataRefs; ++i)
        {
            tank.bindDataRef(i, refs[i], sampleRate);
            input.bindDataRef(i, refs[i], sampleRate);
        }
        tank.initialize();
        input.initialize();
        tank.prepare(sampleRate);
        input.prepare(sampleRate);
    }

    const double* samplesOf(DataRefIndex i) const
    {
        return reinterpret_cast<const double*>(refs[i].getData());
    }
    std::size_t framesOf(DataRefIndex i) const { return refs[i].getSizeInBytes() / sizeof(double); }
    // A copy of the whole memory of reference i.
    std::vector<double> contentsOf(DataRefIndex i) const
    {
        return std::vector<double>(samplesOf(i), samplesOf(i) + framesOf(i));
    }
};

// Cuts `total` samples into blocks whose sizes cycle through `blockSizes` (the
// last one cut short) and calls run(block, first sample, length) for each.
template <typename Fn>
void forEachBlock(std::size_t total, const std::vector<std::size_t>& blockSizes, Fn&& run)
{
    std::size_t k = 0;
    for (int block = 0; k < total; ++block)
    {
        const std::size_t n = std::min(blockSizes[block % blockSizes.size()], total - k);
        run(block, k, n);
        k += n;
    }
}

inline std::vector<double> noise(std::size_t n, std::uint32_t seed, double amplitude = 0.5)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<double> out(n);
    for (auto& v : out)
        v = dist(generator);
    return out;
}

} // namespace BlockTest
