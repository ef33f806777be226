#pragma once

// How long the reverb keeps sounding after its input stops, for hosts that stop processing (or
// end a bounce) once the reported tail is over.
namespace TailLength
{
struct Settings
{
    double decayReadout = 0;    // the decay read-out (rt60_param) at these settings, seconds
    double preDelayMs = 0;      // pre_del
    double feedbackPercent = 0; // r_Feedback
    double bassMultiplier = 1;  // bass_mult
};

// Hosts get at most this, also for settings whose tail never ends.
constexpr double capSeconds = 120.0;

double seconds(const Settings& settings);
} // namespace TailLength
