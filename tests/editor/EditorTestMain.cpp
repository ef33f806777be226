#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
// Plug-ins leave X errors to their host. Without a window manager (a bare
// virtual display) some window-manager atoms are missing and queries about
// them fail harmlessly; Xlib's default handler would end the process instead.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The framework's GUI side is brought up only when tests actually run, so
// listing the tests needs no display.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        XSetErrorHandler(ignoreXError);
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
