#pragma once

#include "tests/support/TestPlatform.h"

#include <filesystem>
#include <optional>
#include <string>

namespace TestSupport
{
// A user config home of its own (XDG_CONFIG_HOME, APPDATA on Windows) for as long as it lives, so
// that a test sees only the user presets it makes; the folder is removed and the variable put back
// afterwards.
class TemporaryConfigHome
{
public:
    TemporaryConfigHome()
        : path(makeTemporaryFolder("lumasil-config")), saved(environment(configHomeVariable))
    {
        setEnvironment(configHomeVariable, path);
    }

    ~TemporaryConfigHome()
    {
        if (saved)
            setEnvironment(configHomeVariable, *saved);
        else
            unsetEnvironment(configHomeVariable);
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
    }

    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    std::string path;

private:
    std::optional<std::string> saved;
};
} // namespace TestSupport
