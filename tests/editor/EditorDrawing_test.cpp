/*
 * Checks what the editor paints and how it lays out and times its parts, by rendering components
 * to images and sampling pixels: the mix dial's arcs and pointer at several values, where the name
 * and value labels sit and how large their fonts are, the colours of the decay read-out, and the
 * timer rates of the read-out and level lights. SetUp writes 1280 x 560 into the state tree's
 * "editor" child before opening the editor, so the fixed pixel coordinates in the dial cases refer
 * to that size. inkAt sorts a single pixel by the nearest palette colour, and countOpaque counts
 * the fully opaque pixels close to one colour inside a rectangle.
 */
#include "EditorFixture.h"

#include <cmath>

#include "editor/Palette.h"

namespace
{
constexpr float pi = 3.14159265f;
// Travel of a dial, clockwise from 12 o'clock.
constexpr float startAngle = 210.0f * pi / 180.0f;
// 510 degrees is 150 degrees plus a full turn, so the travel is one unbroken 300-degree range
// above startAngle, with the 150..210 degree gap lying outside it.
constexpr float endAngle = 510.0f * pi / 180.0f;

// These are compared through inkName, so a failing case prints words instead of enum numbers.
enum class Ink
{
    none,
    value,
    track,
    pointer,
    other
};

const char* inkName(Ink ink)
{
    switch (ink)
    {
    case Ink::none:
        return "nothing";
    case Ink::value:
        return "value arc";
    case Ink::track:
        return "track";
    case Ink::pointer:
        return "pointer";
    // Ink::other, and any value outside the enum, falls through to the final return.
    case Ink::other:
        break;
    }
    return "something else";
}

// Adds up the absolute red, green and blue differences, ignores alpha, and needs the total to be
// strictly below tolerance; for example (10,20,30) against (14,20,25) gives 4+0+5 = 9, which is
// near at the default 12.
bool near(juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
               std::abs(a.getBlue() - b.getBlue()) <
           tolerance;
}

// What a dial pixel shows, judged by the palette entry it is closest to.
Ink inkAt(const juce::Image& image, juce::Point<float> p)
{
    // The coordinates are truncated toward zero, so a point at (43.6, 97.9) samples pixel (43,
    // 97).
    const auto c = image.getPixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
    // A pixel with alpha below 64 counts as empty, so faint antialiased fringes read as nothing.
    if (c.getAlpha() < 64)
        return Ink::none;
    // The first palette match wins; with a tolerance of 40 the checks run in the order value,
    // track, pointer.
    if (near(c, Palette::blue, 40))
        return Ink::value;
    if (near(c, Palette::babyYellow, 40))
        return Ink::track;
    if (near(c, Palette::midGrey, 40))
        return Ink::pointer;
    return Ink::other;
}

// The area's right and bottom edges are exclusive; only pixels with alpha 255 that lie within the
// default tolerance of 12 are counted.
int countOpaque(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (p.getAlpha() == 255 && near(p, colour))
                ++count;
        }
    return count;
}
} // namespace

class EditorDrawing : public EditorTest::EditorFixture
{
protected:
    void SetUp() override
    {
        // The size has to be in the tree before openEditor so the editor is created at 1280 x 560;
        // each setProperty returns the tree, which is why the calls can be chained.
        processor.parameterState.state.getOrCreateChildWithName("editor", nullptr)
            .setProperty("width", 1280, nullptr)
            .setProperty("height", 560, nullptr);
        openEditor();
    }
};

TEST_F(EditorDrawing, DialArcsAndPointerFollowTheValue)
{
    // At 1280 x 560 a dial is 160 x 190: labels take 47.5 pixels at top and
    // bottom, the arc area is (-1, 48.5, 162, 97), so the radius is 48.5, the
    // line 4.85 wide, the arc radius 43.65 and the centre at (80, 97).
    const juce::Point<float> centre{80.0f, 97.0f};
    const float radius = 48.5f;
    const float arcRadius = 0.9f * radius;
    // Angles go clockwise from 12 o'clock and screen y grows downward, hence sin for x and -cos
    // for y; right (2.5 pi) gives (80 + 43.65, 97) = (123.65, 97).
    const auto onArc = [&](float angle) {
        return centre +
               juce::Point<float>{arcRadius * std::sin(angle), -arcRadius * std::cos(angle)};
    };
    // Samples the pointer at half the dial radius, 24.25 pixels from the centre, which lies inside
    // the arc's ring.
    const auto alongPointer = [&](float angle)
    {
        return centre + juce::Point<float>{0.5f * radius * std::sin(angle),
                                           -0.5f * radius * std::cos(angle)};
    };

    struct Case
    {
        float mix;
        juce::Point<float> where;
        Ink expected;
        const char* what;
    };
    // Every angle is kept inside the 210..510 degree window: up is 360, right 450, left 270, and
    // bottom (180) falls in the gap outside the travel.
    const float up = 2.0f * pi, right = 2.5f * pi, bottom = pi, left = 1.5f * pi;
    // At mix 50 the value covers half of the 300 degrees, 210 + 150 = 360 degrees, which is
    // straight up; so left (270) lies on the value and right (450) on the track.
    const Case cases[] = {
        {50.0f, onArc(left), Ink::value, "half way: the left side is value"},
        {50.0f, onArc(right), Ink::track, "half way: the right side is track"},
        {50.0f, onArc(bottom), Ink::none, "the bottom is outside the travel"},
        {50.0f, alongPointer(up), Ink::pointer, "half way: the pointer points up"},
        {0.0f, onArc(startAngle + 0.15f), Ink::none, "at the start: the gap before the track"},
        {0.0f, onArc(left), Ink::track, "at the start: all track"},
        {0.0f, onArc(endAngle - 0.1f), Ink::track, "at the start: the track reaches the end"},
        {0.0f, alongPointer(startAngle), Ink::pointer, "at the start: pointer at 210 degrees"},
        {0.0f, alongPointer(up), Ink::none, "at the start: nothing points up"},
        {100.0f, onArc(startAngle + 0.15f), Ink::value, "at the end: all value"},
        {100.0f, onArc(right), Ink::value, "at the end: all value"},
        {100.0f, onArc(endAngle - 0.1f), Ink::value, "at the end: the gap has closed"},
        {100.0f, alongPointer(endAngle), Ink::pointer, "at the end: pointer at 150 degrees"},
    };

    auto& dial = control("mix");
    // The sample points were worked out for a 160 x 190 dial; if the layout changes this size the
    // points are meaningless, so the test stops here.
    ASSERT_EQ(dial.getBounds().getWidth(), 160);
    ASSERT_EQ(dial.getBounds().getHeight(), 190);
    for (const auto& c : cases)
    {
        setValue("mix", c.mix);
        // Rendered at scale 1 with children included, so image pixels line up with the dial's
        // local coordinates.
        const auto image = dial.createComponentSnapshot(dial.getLocalBounds(), true, 1.0f);
        EXPECT_EQ(inkName(inkAt(image, c.where)), inkName(c.expected))
            << "mix " << c.mix << ", " << c.what << " (at " << c.where.toString() << ")";
    }
}

TEST_F(EditorDrawing, NameAndValueLabelsShareTheControl)
{
    struct Case
    {
        const char* id;
        int w, h;
        juce::Rectangle<int> name, value;
        float nameFont, valueFont;
    };
    // Dials: the name takes the top quarter and the value the bottom quarter,
    // both at 0.7 of their label. Boxes: the name takes the top half and the
    // value 0.99 of the rest, centred in it.
    const Case cases[] = {
        {"mix", 80, 95, {0, 0, 80, 24}, {0, 71, 80, 24}, 16.8f, 16.8f},
        {"mix", 100, 100, {0, 0, 100, 25}, {0, 75, 100, 25}, 17.5f, 17.5f},
        {"bass_mult", 100, 40, {0, 0, 100, 20}, {0, 20, 100, 20}, 18.0f, 19.602f},
        {"bass_mult", 160, 50, {0, 0, 160, 25}, {0, 25, 160, 25}, 22.5f, 24.5025f},
    };

    for (const auto& c : cases)
    {
        auto& ctl = control(c.id);
        // Resizing the control alone lays out its labels again, with no need to resize the editor.
        ctl.setSize(c.w, c.h);
        const auto& name = ctl.getNameLabel();
        const auto& value = ctl.getTextBox();
        EXPECT_EQ(name.getBounds(), c.name) << c.id << " at " << c.w << " x " << c.h;
        EXPECT_EQ(value.getBounds(), c.value) << c.id << " at " << c.w << " x " << c.h;
        EXPECT_NEAR(name.getFont().getHeight(), c.nameFont, 1.0e-3f) << c.id;
        EXPECT_NEAR(value.getFont().getHeight(), c.valueFont, 1.0e-3f) << c.id;
        EXPECT_FALSE(name.getFont().isBold()) << c.id;
        EXPECT_FALSE(value.getFont().isBold()) << c.id;
    }
}

TEST_F(EditorDrawing, DecayReadOutIsBlueOnlyForInfinity)
{
    struct Case
    {
        double seconds;
        const char* shown;
        juce::Colour valueColour, otherColour;
    };
    const Case cases[] = {
        {2.5, "2.50 sec", Palette::grey, Palette::blue},
        {501.0, "Infinity", Palette::blue, Palette::grey},
    };

    // A reference dynamic_cast throws if the child is of another type, which fails the test.
    auto& label = dynamic_cast<DecayReadoutLabel&>(child("decayReadout"));
    const auto w = label.getWidth(), h = label.getHeight();
    // At 48 kHz, 0.05 s is 2400 samples, which is five 512-sample blocks.
    play(0.05); // from now on the read-out shows patchDecayReadout
    // With an odd width the value half gets the extra pixel: w = 161 gives a caption 80 wide and a
    // value 81 wide starting at x 80.
    const juce::Rectangle<int> caption(0, 0, w / 2, h), value(w / 2, 0, w - w / 2, h);
    for (const auto& c : cases)
    {
        // The label only picks up the new value on its timer, so the loop waits for the text
        // before taking the snapshot.
        processor.patchDecayReadout = c.seconds;
        ASSERT_TRUE(EditorTest::pumpUntil([&] { return label.getDisplayedText() == c.shown; }));
        const auto image = label.createComponentSnapshot(label.getLocalBounds(), true, 1.0f);

        EXPECT_GT(countOpaque(image, caption, Palette::midGrey), 0)
            << "\"reverb time:\" is not drawn in mid grey";
        // Seconds must be drawn in grey with no blue anywhere, and Infinity in blue with no grey.
        EXPECT_GT(countOpaque(image, value, c.valueColour), 0) << c.shown;
        EXPECT_EQ(countOpaque(image, value, c.otherColour), 0) << c.shown;
    }
}

TEST_F(EditorDrawing, ReadOutAndLightsPollAtTheirRates)
{
    struct Case
    {
        const char* id;
        int intervalMs;
    };
    // Five times a second for the read-out, fifteen for the lights.
    const Case cases[] = {
        {"decayReadout", 200},
        {"inputIndicator", 1000 / 15},
        {"outputIndicator", 1000 / 15},
    };
    for (const auto& c : cases)
    {
        // The pointer form of dynamic_cast gives null for a child that is not a Timer, and the
        // next line reports that.
        auto* timer = dynamic_cast<juce::Timer*>(&child(c.id));
        ASSERT_NE(timer, nullptr) << c.id;
        EXPECT_TRUE(timer->isTimerRunning()) << c.id;
        EXPECT_EQ(timer->getTimerInterval(), c.intervalMs) << c.id;
    }
}
