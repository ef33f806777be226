#include "tests/tools/TestSignals.h"
#include "tools/analysis/ResponseEnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace
{
using namespace TestSignals;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo stereo(const std::vector<double>& left, const std::vector<double>& right)
{
    return {std::vector<float>(left.begin(), left.end()),
            std::vector<float>(right.begin(), right.end())};
}

std::vector<double> scaled(std::vector<double> x, double db)
{
    for (auto& v : x)
        v *= std::pow(10.0, db / 20.0);
    return x;
}

std::vector<double> sum(std::vector<double> a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

// Feeds the response (and its floor, if any) in blocks as a render does; the time at which it
// first counts as rung out, or nullopt if it never does.
std::optional<double> endOf(const Stereo& response, const Stereo* floor)
{
    ResponseEnd end(rate, 48);
    constexpr std::size_t block = 512;
    for (std::size_t start = 0; start < response.left.size(); start += block)
    {
        const std::size_t frames = std::min(block, response.left.size() - start);
        if (floor != nullptr)
            end.addFloor(floor->left.data() + start, floor->right.data() + start, frames);
        end.addResponse(response.left.data() + start, response.right.data() + start, frames);
        if (end.rungOut())
            return static_cast<double>(start + frames) / rate;
    }
    return std::nullopt;
}
} // namespace

// The end comes half a second after the slowest band has decayed 60 dB from its own loudest
// 50 ms: not measured against a loud direct sound, not against the loudest band, not during a
// silence before the response arrives, and not while it sinks into a noise floor given as such.
TEST(ResponseEnd, WaitsForTheSlowestBandsSixtyDecibels)
{
    const double seconds = 5.0;
    const auto noise = [&](double t60, unsigned seed) { return decayingNoise(t60, seconds, seed); };
    const struct
    {
        const char* what;
        std::function<Stereo()> response;
        std::function<Stereo()> floor; // null: the response decays into silence
        double earliest, latest;       // seconds; latest 0: never within the response
    } cases[] = {
        {"noise with a 1 s decay", [&] { return stereo(noise(1.0, 1), noise(1.0, 2)); }, nullptr,
         1.45, 1.65},
        // 70 dB below the impulse the reverb has decayed only 20 dB.
        {"a direct sound 50 dB above the reverb",
         [&]
         {
             auto left = scaled(noise(1.0, 1), -50.0), right = scaled(noise(1.0, 2), -50.0);
             left[0] = right[0] = 1.0;
             return stereo(left, right);
         },
         nullptr, 1.45, 1.65},
        // The whole band is 60 dB down after 1 s; the quiet 125 Hz band needs 2 s.
        {"a quiet slow low band under a loud fast high one",
         [&]
         {
             const auto x = sum(decayingSine(4000, 0.3, seconds),
                                scaled(decayingSine(125, 2.0, seconds), -30));
             return stereo(x, x);
         },
         nullptr, 2.45, 2.7},
        {"a response arriving after 0.8 s of silence",
         [&]
         {
             std::vector<double> x(samplesFor(0.8), 0.0);
             const auto late = noise(0.5, 3);
             x.insert(x.end(), late.begin(), late.end());
             return stereo(x, x);
         },
         nullptr, 1.75, 1.95},
        {"silence",
         [&]
         {
             const std::vector<double> x(samplesFor(seconds), 0.0);
             return stereo(x, x);
         },
         nullptr, 2.0, 2.06},
        // The response meets the floor 40 dB down after 0.67 s; 6 dB above it a little earlier.
        {"noise sinking into a floor 40 dB down",
         [&]
         {
             return stereo(sum(noise(1.0, 1), scaled(noise(1e9, 5), -40)),
                           sum(noise(1.0, 2), scaled(noise(1e9, 6), -40)));
         },
         [&] { return stereo(scaled(noise(1e9, 7), -40), scaled(noise(1e9, 8), -40)); }, 1.0, 1.3},
        {"the same floor, not given as one",
         [&]
         {
             return stereo(sum(noise(1.0, 1), scaled(noise(1e9, 5), -40)),
                           sum(noise(1.0, 2), scaled(noise(1e9, 6), -40)));
         },
         nullptr, 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto response = c.response();
        const auto floor = c.floor ? std::optional<Stereo>(c.floor()) : std::nullopt;
        const auto end = endOf(response, floor ? &*floor : nullptr);
        if (c.latest == 0.0)
        {
            EXPECT_FALSE(end) << "ended at " << *end << " s inside a steady floor";
            continue;
        }
        ASSERT_TRUE(end) << "never ended";
        EXPECT_GE(*end, c.earliest) << "ended before the slowest band had decayed";
        EXPECT_LE(*end, c.latest) << "ran on after the response had decayed";
    }
}
