/*
 * Maps a parameter's value onto its row: clamped to the range, rounded on a switch, and to or from
 * the patch's 0 to 1 scale along the row's exponent curve. An index outside the table returns the
 * input unchanged.
 */
#include "patch/ParameterTable.h"

#include "engine/maths/Maths.h"

#include <algorithm>
#include <cmath>

namespace PatchEngine
{

double ParameterTable::constrain(std::size_t index, double value)
{
    if (!isValid(index))
        return value;
    const auto& s = rows[index];
    double v = clamp(value, s.min, s.max);
    if (s.isSwitch())
        v = Maths::round(v);
    return v;
}

double ParameterTable::toNormalized(std::size_t index, double value)
{
    if (!isValid(index))
        return value;
    const auto& s = rows[index];
    // Pre-delay (0 to 500, exponent 2.25): 125 gives 0.25, then 0.25^(1/2.25) ≈ 0.54.
    // fromNormalized raises 0.54 to 2.25 to get 125 back.
    double n = (clamp(value, s.min, s.max) - s.min) / (s.max - s.min);
    if (std::isnan(n))
        return n;
    // Zero skips the curve so it stays exactly 0; the 1e-10 floor keeps the log finite.
    if (s.patch.exponent != 1 && n != 0)
        n = Maths::exp(Maths::log(std::max(1e-10, n)) / s.patch.exponent);
    if (s.isSwitch())
        n = Maths::round(n);
    return n;
}

double ParameterTable::fromNormalized(std::size_t index, double normalized)
{
    if (!isValid(index))
        return normalized;
    const auto& s = rows[index];
    double n = clamp(normalized, 0, 1);
    if (std::isnan(n))
        return n;
    if (s.patch.exponent != 1 && n != 0)
        n = Maths::exp(Maths::log(std::max(1e-10, n)) * s.patch.exponent);
    double v = s.min + (s.max - s.min) * n;
    if (s.isSwitch())
        v = Maths::round(v);
    return v;
}

} // namespace PatchEngine
