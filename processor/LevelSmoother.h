#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// A level meter's linear glide. The audio thread sets targets and advances it; the editor reads
// the current value from its timer on the message thread. The glide itself is the framework's
// linear smoothed value, private to the audio thread; every change publishes the current and
// target values through atomics so that a reader never sees a half-written smoother.
class LevelSmoother
{
public:
    // Audio thread (or before playback): a new ramp length in samples, no ramp in progress.
    void reset(double sampleRate, double rampLengthSeconds) noexcept;
    void setTargetValue(float newTarget) noexcept;
    void skip(int numSamples) noexcept;

    // Any thread.
    float getCurrentValue() const noexcept { return current.load(std::memory_order_relaxed); }
    float getTargetValue() const noexcept { return target.load(std::memory_order_relaxed); }

private:
    void publish() noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothed;
    std::atomic<float> current{0.0f};
    std::atomic<float> target{0.0f};
};
