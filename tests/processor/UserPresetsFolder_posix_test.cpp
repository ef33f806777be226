/*
 * Checks that UserPresets::folder() uses XDG_CONFIG_HOME only when it is absolute and otherwise
 * falls back to HOME/.config. HOME and XDG_CONFIG_HOME are saved first and put back at the end, so
 * later tests see the real environment.
 */
#include "processor/UserPresets.h"
#include "tests/support/TestPlatform.h"

#include <gtest/gtest.h>

using namespace TestSupport;

// The folder follows the base directory rules: an absolute XDG_CONFIG_HOME, else ~/.config.
TEST(UserPresetsFolder, FollowsTheConfigHome)
{
    const auto savedHome = environment("HOME");
    const auto savedConfig = environment("XDG_CONFIG_HOME");

    setEnvironment("HOME", "/home/someone");
    setEnvironment("XDG_CONFIG_HOME", "/elsewhere/config");
    EXPECT_EQ(UserPresets::folder(), "/elsewhere/config/Lumasil/Presets");
    setEnvironment("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserPresets::folder(), "/home/someone/.config/Lumasil/Presets")
        << "a relative config home is to be ignored";
    unsetEnvironment("XDG_CONFIG_HOME");
    EXPECT_EQ(UserPresets::folder(), "/home/someone/.config/Lumasil/Presets");

    // An unset HOME comes back as an empty string rather than unset, while XDG_CONFIG_HOME is
    // restored only if it existed.
    setEnvironment("HOME", savedHome.value_or(""));
    if (savedConfig)
        setEnvironment("XDG_CONFIG_HOME", *savedConfig);
}
