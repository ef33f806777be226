#pragma once

namespace PatchEngine
{

// Message-rate slide: each new value moves the output 1/slide of the way from the
// previous output. Slide factors below 1 act as 1, which passes values through.
struct MessageSlide
{
    double value = 0.0;
    double slideUp = 1.0;
    double slideDown = 1.0;

    void init(double up, double down)
    {
        value = 0.0;
        slideUp = up;
        slideDown = down;
    }

    double input(double x)
    {
        double slide = x > value ? slideUp : slideDown;
        if (!(slide > 1.0))
            value = x; // exact pass-through, no rounding from value + (x - value)
        else
            value = value + (x - value) / slide;
        return value;
    }
};

} // namespace PatchEngine
