/*
 * Test helpers for comparing signals. sameSamples gives a gtest assertion result that demands
 * exact sample-by-sample agreement and reports the first differing sample. peak gives the largest
 * absolute value in a range of samples.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace BlockTest
{

// Reports the first sample where the implementation leaves the model.
inline ::testing::AssertionResult sameSamples(const char* what, const std::vector<double>& got,
                                              const std::vector<double>& model)
{
    if (got.size() != model.size())
        return ::testing::AssertionFailure()
               << what << ": " << got.size() << " samples, model has " << model.size();
    // Only an exact match passes, except that a NaN on both sides at the same sample counts as
    // agreement; a NaN on just one side fails, because the negated == is then true.
    for (std::size_t k = 0; k < got.size(); ++k)
        if (!(got[k] == model[k]) && !(std::isnan(got[k]) && std::isnan(model[k])))
            return ::testing::AssertionFailure()
                   << what << " leaves the model at sample " << k << ": got " << got[k]
                   << ", model " << model[k] << " (difference " << got[k] - model[k] << ")";
    return ::testing::AssertionSuccess();
}

// The default `to` is the largest size_t, so the range runs to the end of x. An empty range, or
// one starting past the end, gives 0.
inline double peak(const std::vector<double>& x, std::size_t from = 0,
                   std::size_t to = std::size_t(-1))
{
    double p = 0;
    // std::max(p, NaN) keeps p, so NaN samples never raise the peak.
    for (std::size_t k = from; k < x.size() && k < to; ++k)
        p = std::max(p, std::fabs(x[k]));
    return p;
}

} // namespace BlockTest
