#include "processor/FactoryBank.h"
#include "processor/UserPresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A preset folder of its own for each test, removed afterwards.
class UserPresetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/lumasil-presets-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root + "/Presets";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }

    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories(folder);
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }

    static Preset named(std::size_t program, const std::string& name)
    {
        auto preset = FactoryBank::presets()[program];
        preset.name = name;
        preset.category = UserPresets::category;
        preset.target = {};
        return preset;
    }

    std::string root;
    std::string folder;
};

std::vector<std::string> namesOf(const UserPresets::Listing& listing)
{
    std::vector<std::string> names;
    for (const auto& entry : listing.presets)
        names.push_back(entry.preset.name);
    return names;
}
} // namespace

TEST_F(UserPresetsTest, SaveListLoadDelete)
{
    EXPECT_TRUE(UserPresets::scan(folder).presets.empty()) << "a missing folder holds nothing";
    for (const auto& [program, name] :
         {std::pair<std::size_t, const char*>{12, "warm hall"}, {3, "Attic"}, {20, "Ballad Vocal"}})
        ASSERT_EQ(UserPresets::save(folder, named(program, name)), "") << name;

    auto listing = UserPresets::scan(folder);
    EXPECT_TRUE(listing.skipped.empty());
    ASSERT_EQ(namesOf(listing), (std::vector<std::string>{"Attic", "Ballad Vocal", "warm hall"}))
        << "user presets are listed by name, whatever the case";
    const auto& hall = listing.presets[2];
    EXPECT_EQ(hall.path, folder + "/warm hall.preset");
    EXPECT_EQ(hall.preset.values, FactoryBank::presets()[12].values);
    EXPECT_EQ(hall.preset.category, "User");

    // Saving under a name that exists replaces that preset.
    ASSERT_EQ(UserPresets::save(folder, named(25, "Attic")), "");
    listing = UserPresets::scan(folder);
    ASSERT_EQ(listing.presets.size(), 3u);
    EXPECT_EQ(listing.presets[0].preset.values, FactoryBank::presets()[25].values);

    EXPECT_EQ(UserPresets::remove(listing.presets[1].path), "");
    EXPECT_EQ(namesOf(UserPresets::scan(folder)), (std::vector<std::string>{"Attic", "warm hall"}));
    EXPECT_NE(UserPresets::remove(listing.presets[1].path), "")
        << "deleting a file that is gone reported success";

    // Nothing but the presets is left behind: no half-written files.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 2);
}

// A preset's name becomes its file's name; what a file name cannot hold is replaced, and a name
// that would hide the file loses its leading dots.
TEST_F(UserPresetsTest, FileNamesFromPresetNames)
{
    const struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Big Room", "Big Room.preset"}, {"AC/DC: \"live\"?", "AC_DC_ _live__.preset"},
        {"..hidden", "hidden.preset"},   {"Café à côté", "Café à côté.preset"},
        {"...", "Preset.preset"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserPresets::pathFor(folder, c.name), folder + "/" + c.file) << c.name;

    EXPECT_NE(UserPresets::save(folder, named(1, "")), "") << "a preset without a name was saved";
    EXPECT_NE(UserPresets::save(folder, named(1, "two\nlines")), "");
    EXPECT_NE(UserPresets::save(folder, named(1, std::string(65, 'x'))), "");
    ASSERT_EQ(UserPresets::save(folder, named(1, "AC/DC")), "");
    EXPECT_EQ(namesOf(UserPresets::scan(folder)), std::vector<std::string>{"AC/DC"});
}

// Whatever else is in the folder, the presets in it are listed, each other preset file is skipped
// with its reason, and nothing blocks or is read past its limit.
TEST_F(UserPresetsTest, WhatIsNotAPresetIsSkippedWithTheReason)
{
    ASSERT_EQ(UserPresets::save(folder, named(12, "Good One")), "");
    write("corrupt.preset", "name = Broken\nSize = 50\nr_Feedback = \n");
    write("empty.preset", "");
    write("huge.preset", "name = Huge\n" + std::string(PresetText::maxBytes + 10, '#'));
    write("binary.preset", std::string("\x7f"
                                       "ELF\x02\x01\x01\0\0\0",
                                       10));
    write("foreign.preset", "<?xml version=\"1.0\"?>\n<VST3Preset/>\n");
    fs::create_directories(folder + "/folder.preset");
    ASSERT_EQ(::mkfifo((folder + "/fifo.preset").c_str(), 0644), 0);
    fs::create_symlink(folder + "/nowhere", folder + "/dangling.preset");
    fs::create_symlink("/dev/zero", folder + "/device.preset");
    fs::create_symlink(folder + "/loop.preset", folder + "/loop.preset");
    // Left out quietly: files of other kinds and hidden files (a save in progress).
    write("notes.txt", "not a preset");
    write(".saving-1.preset", "half a pre");

    const struct
    {
        const char* file;
        const char* reason;
    } expected[] = {
        {"binary.preset", "not a text file"},
        {"corrupt.preset", "line 3: 'r_Feedback' needs a number"},
        {"dangling.preset", "cannot be read"},
        {"device.preset", "not a regular file"},
        {"empty.preset", "empty"},
        {"fifo.preset", "not a regular file"},
        {"folder.preset", "not a regular file"},
        {"foreign.preset", "line 1: unknown key"},
        {"huge.preset", "larger than 64 KiB"},
        {"loop.preset", "cannot be read"},
    };
    const auto listing = UserPresets::scan(folder);
    EXPECT_EQ(namesOf(listing), std::vector<std::string>{"Good One"});
    ASSERT_EQ(listing.skipped.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(listing.skipped[i].file, expected[i].file);
        EXPECT_NE(listing.skipped[i].reason.find(expected[i].reason), std::string::npos)
            << expected[i].file << ": the reason given was \"" << listing.skipped[i].reason << "\"";
    }
}

// Without the right to read it, a file is skipped like any other that cannot be read. (The
// superuser reads everything, so there the case does not arise.)
TEST_F(UserPresetsTest, UnreadableFileIsSkipped)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser can read every file";
    ASSERT_EQ(UserPresets::save(folder, named(12, "Locked")), "");
    ASSERT_EQ(::chmod((folder + "/Locked.preset").c_str(), 0), 0);
    const auto listing = UserPresets::scan(folder);
    EXPECT_TRUE(listing.presets.empty());
    ASSERT_EQ(listing.skipped.size(), 1u);
    EXPECT_NE(listing.skipped[0].reason.find("cannot be read"), std::string::npos);
}

// The folder follows the base directory rules: an absolute XDG_CONFIG_HOME, else ~/.config.
TEST_F(UserPresetsTest, FolderFollowsTheConfigHome)
{
    const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config != nullptr ? config : "";
    const bool hadConfig = config != nullptr;

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    EXPECT_EQ(UserPresets::folder(), "/elsewhere/config/Lumasil/Presets");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(UserPresets::folder(), "/home/someone/.config/Lumasil/Presets")
        << "a relative config home is to be ignored";
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserPresets::folder(), "/home/someone/.config/Lumasil/Presets");

    ::setenv("HOME", savedHome.c_str(), 1);
    if (hadConfig)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}
