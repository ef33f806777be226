#include "processor/TailLength.h"

#include "engine/maths/Maths.h"
#include "patch/ParameterRoutes.h"
#include "patch/blocks/Tank.h"

#include <algorithm>
#include <cmath>

namespace Maths = PatchEngine::Maths;

namespace TailLength
{
namespace
{
using PatchEngine::ParameterRoutes;
// The read-out assumes the loop loses this share on top of the loop gain.
constexpr double readoutLoss = PatchEngine::Tank::decayLoopGain;
// Time to fall 90 dB instead of 60, with a quarter more for what the model leaves out
// (modulation, the soft saturation in the loop).
constexpr double decayFactor = 1.5 * 1.25;
// Before the decay sets in, sound builds up through the input diffusion and the first passes
// round the tank: measured at up to four loop times (small feedback at the largest size).
constexpr double buildUpLoops = 4.0;
} // namespace

// The rule, fitted on impulse responses (the last sample above -90 dB of the peak):
//   loop  = read-out * -log10(0.93 g) / 3          the loop time the read-out is based on
//   decay = 3 * loop / -log10(g * max(1, bass))    60 dB of the slowest band
//   tail  = pre-delay + 4 * loop + 1.5 * 1.25 * decay, at most capSeconds
// with g the loop gain set by the decay control. The read-out counts an extra loss of 0.93 that
// the bass band does not have, which is why it reads short (5.10 s against 5.95 s measured at
// the defaults); a bass multiplier above 1 stretches the bass further, and a bass loop gain of
// 1 or more never decays at all.
double seconds(const Settings& settings)
{
    const double readout = settings.decayReadout;
    // With no read-out, or a nonsense one, the safe answer is long.
    if (!(readout > 0) || !std::isfinite(readout))
        return capSeconds;

    const double percent = std::clamp(settings.feedbackPercent, 0.0, 100.0);
    // The loop gain the decay control sets, through the same scaler as the patch's route.
    const double gain = std::clamp(
        ParameterRoutes::table[ParameterRoutes::feedbackBox].scaler.map(percent), 0.0, 1.0);
    const double slowestGain = gain * std::max(1.0, settings.bassMultiplier);
    if (!(slowestGain < 1.0))
        return capSeconds;

    const double loop = readout * -Maths::log10(readoutLoss * gain) / 3.0;
    const double decay = 3.0 * loop / -Maths::log10(slowestGain);
    const double preDelay = std::max(0.0, settings.preDelayMs) / 1000.0;
    const double tail = preDelay + buildUpLoops * loop + decayFactor * decay;
    return std::isfinite(tail) ? std::min(tail, capSeconds) : capSeconds;
}
} // namespace TailLength
