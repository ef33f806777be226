#include "patch/subpatchers/MixStage.h"

#include "engine/maths/Maths.h"

#include <cmath>

namespace PatchEngine
{

void MixStage::weights(double m, double& dry, double& wet)
{
    constexpr double halfPi = 1.5707963267948966;
    if (m > 1.0)
    {
        dry = 0.0;
        m = 1.0;
    }
    else
    {
        const double p = m < 0.0 ? 0.0 : m; // a NaN stays NaN and gives no weight
        dry = (p > -1.0 && p < 1.0) ? Maths::cos(p * halfPi) : 0.0;
        m = p;
    }
    const double r = m - 1.0;
    wet = (r > -1.0 && r < 1.0) ? Maths::cos(r * halfPi) : 0.0;
}

void MixStage::resizeObjectSignals(size_t maxBlockLength)
{
    if (maxBlockLength > dryWeights.size())
    {
        dryWeights.resize(maxBlockLength, 0.0);
        wetWeights.resize(maxBlockLength, 0.0);
    }
}

void MixStage::renderBlock(const double* const* inputs, double* const*, size_t n)
{
    // The weights depend on the mix position alone, and the position mostly stands still:
    // compute them once per distinct position and share them between the channels.
    const double* mix = inputs[4];
    double* dryW = dryWeights.data();
    double* wetW = wetWeights.data();
    double lastM = 0.0, lastDry = 1.0, lastWet = 0.0; // the weights of position 0
    for (size_t j = 0; j < n; ++j)
    {
        const double m = mix[j];
        if (!(m == lastM))
        {
            weights(m, lastDry, lastWet);
            lastM = m;
        }
        dryW[j] = lastDry;
        wetW[j] = lastWet;
    }
}

} // namespace PatchEngine
