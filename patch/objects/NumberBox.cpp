#include "patch/objects/NumberBox.h"

#include <cmath>

namespace PatchEngine
{

double NumberBox::applyFormat(double x) const
{
    return format == fractionalFormat ? x : std::trunc(x);
}

double NumberBox::set(double x)
{
    if (hasMinimum && x < minimum)
        x = minimum;
    if (hasMaximum && x > maximum)
        x = maximum;
    value = applyFormat(x);
    return applyFormat(value);
}

void NumberBox::setFormat(double payload)
{
    // A NaN format has no meaning and cannot be converted to an integer; keep the old one.
    if (std::isnan(payload))
        return;
    if (payload < 0.0)
        payload = 0.0;
    if (payload > 6.0)
        payload = 6.0;
    format = static_cast<int64_t>(payload);
}

} // namespace PatchEngine
