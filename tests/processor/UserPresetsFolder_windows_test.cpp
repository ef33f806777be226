#include "processor/UserPresets.h"
#include "tests/support/TestPlatform.h"

#include <gtest/gtest.h>

using namespace TestSupport;

// The folder is in the roaming application data: an absolute %APPDATA%, else the system's own
// answer for that folder. Names beyond ASCII in it are kept.
TEST(UserPresetsFolder, FollowsTheApplicationData)
{
    const auto saved = environment("APPDATA");

    setEnvironment("APPDATA", "D:\\Users\\Zoë\\AppData\\Roaming");
    EXPECT_EQ(UserPresets::folder(), "D:\\Users\\Zoë\\AppData\\Roaming\\Lumasil\\Presets");

    unsetEnvironment("APPDATA");
    const auto known = UserPresets::folder();
    const std::string tail = "\\AppData\\Roaming\\Lumasil\\Presets";
    ASSERT_GT(known.size(), tail.size() + 3) << "no folder without %APPDATA%: " << known;
    EXPECT_EQ(known.substr(1, 2), ":\\") << known;
    EXPECT_EQ(known.substr(known.size() - tail.size()), tail) << known;

    setEnvironment("APPDATA", "relative\\AppData");
    EXPECT_EQ(UserPresets::folder(), known) << "a relative %APPDATA% is to be ignored";

    if (saved)
        setEnvironment("APPDATA", *saved);
    else
        unsetEnvironment("APPDATA");
}
