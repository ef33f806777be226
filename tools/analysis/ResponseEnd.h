#pragma once

#include "tools/analysis/DecayAnalysis.h"

#include <cstddef>
#include <vector>

// Follows an impulse response while it is rendered and says when it has rung out: when the whole
// band and every octave band have fallen 60 dB below their own loudest 50 ms, and stayed there for
// half a second. The slowest band sets the length, so that each band's decay curve holds 60 dB
// of decay to fit. The direct sound (the first `directFrames` frames) is left out of the levels:
// with a mix below 100 % it is the loudest part of the response, and measured against it the
// reverb would be cut off long before it has decayed.
class ResponseEnd
{
public:
    ResponseEnd(double sampleRate, std::size_t directFrames);

    // The next frames of the response, both channels.
    void addResponse(const float* left, const float* right, std::size_t frames);
    // The next frames of a noise floor the response sinks into instead of silence (the colour
    // stages' noise alone). A band within 6 dB of the floor's loudest 50 ms counts as decayed.
    void addFloor(const float* left, const float* right, std::size_t frames);

    bool rungOut() const;

private:
    // Mean energy of both channels per 50 ms window, in the whole band and in each octave band.
    class BandWindows
    {
    public:
        BandWindows(double sampleRate, std::size_t windowFrames);
        // True when the frame completes a window, whose energies are then in `completed`.
        bool add(float left, float right);
        std::vector<double> completed;

    private:
        std::vector<DecayAnalysis::OctaveFilter> leftFilters, rightFilters;
        std::vector<double> sums;
        std::size_t windowFrames;
        std::size_t filled = 0;
    };

    void judge(const std::vector<double>& energies);

    BandWindows response, floor;
    std::size_t directFrames;
    std::size_t directSeen = 0;
    std::size_t windows = 0;
    std::vector<double> peaks, floorPeaks;
    std::vector<std::size_t> quietWindows;
};
