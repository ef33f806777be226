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
