#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/IgnoreXErrors.h"

namespace
{
// The framework's GUI side is brought up only when tests actually run, so
// listing the tests needs no display.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestSupport::ignoreXErrors();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceGuiEnvironment);
    return RUN_ALL_TESTS();
}
