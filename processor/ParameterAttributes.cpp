/*
 * Formats plain parameter values as short text with a unit suffix. Each rule rounds first and
 * picks its precision from the rounded value, so a value that rounds up into the next band is
 * printed in that band. The attribute objects pair each rule with an empty label. No rule uses the
 * length argument.
 */
#include "processor/ParameterAttributes.h"

#include "engine/maths/Maths.h"

#include <cmath>

namespace Maths = PatchEngine::Maths;

namespace
{
// round(v * 10^k) / 10^k in single precision, halves away from zero.
float roundTo(float value, float scale)
{
    return Maths::round(value * scale) / scale;
}

// A whole number prints without a decimal point.
juce::String whole(float value)
{
    return juce::String(static_cast<juce::int64>(Maths::llround(value)));
}

// One decimal below 100, a whole number from there on.
juce::String oneDecimalOrWhole(float value, const char* suffix)
{
    // Traced: 99.96 rounds to 100.0, so it prints whole as "100 ms" rather than "100.0 ms".
    const float r1 = roundTo(value, 10.0f);
    if (r1 < 100.0f)
        return juce::String(r1, 1) + suffix;
    return whole(value) + suffix;
}

juce::AudioParameterFloatAttributes withText(juce::String (*toText)(float, int))
{
    return juce::AudioParameterFloatAttributes().withLabel({}).withStringFromValueFunction(toText);
}
} // namespace

namespace ParameterAttributes
{
juce::String percentText(float value, int)
{
    // Traced: 9.996 rounds to 10.00, so it goes on to one decimal and prints "10.0 %".
    const float r2 = roundTo(value, 100.0f);
    if (r2 < 10.0f)
        return juce::String(r2, 2) + " %";
    return oneDecimalOrWhole(value, " %");
}

juce::String msText(float value, int)
{
    return oneDecimalOrWhole(value, " ms");
}

juce::String hzText(float value, int)
{
    return oneDecimalOrWhole(value, " hz");
}

juce::String dbText(float value, int)
{
    const float r1 = roundTo(value, 10.0f);
    // The band is symmetric about zero. Traced: -9.96 rounds to -10.0, so it prints whole as "-10
    // dB".
    if (r1 > -10.0f && r1 < 10.0f)
        return juce::String(r1, 1) + " dB";
    return whole(value) + " dB";
}

juce::String semitoneText(float value, int)
{
    // No bands here: always one decimal.
    return juce::String(value, 1) + " st";
}

const juce::AudioParameterFloatAttributes percent = withText(percentText);
const juce::AudioParameterFloatAttributes ms = withText(msText);
const juce::AudioParameterFloatAttributes hz = withText(hzText);
const juce::AudioParameterFloatAttributes db = withText(dbText);
const juce::AudioParameterFloatAttributes semitone = withText(semitoneText);
} // namespace ParameterAttributes
