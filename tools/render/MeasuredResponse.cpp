/*
 * Formats measured figures for reports: the decay read-out in seconds or as endless, and the other
 * figures with "n/m" when nothing was measured.
 */
#include "tools/render/MeasuredResponse.h"

#include <cstdio>

std::string formatReadout(double seconds)
{
    // The editor shows anything above this as endless.
    constexpr double infiniteAbove = 500.0;
    if (seconds > infiniteAbove)
        return "Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string formatCoefficient(const std::optional<double>& value)
{
    if (!value)
        return "n/m";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *value);
    return text;
}

std::string formatMonoChange(const std::optional<double>& db)
{
    if (!db)
        return "n/m";
    // Values at or below the analysis floor print as "silent"; any other value always carries its
    // sign, so 2.94 prints "+2.9 dB".
    if (*db <= DecayAnalysis::floorDb)
        return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", *db);
    return text;
}
