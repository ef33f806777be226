#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace TestSupport
{
// A user config home of its own (XDG_CONFIG_HOME) for as long as it lives, so that a test sees
// only the user presets it makes; the folder is removed and the variable put back afterwards.
class TemporaryConfigHome
{
public:
    TemporaryConfigHome()
    {
        char pattern[] = "/tmp/lumasil-config-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("cannot make a temporary config home");
        path = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved = old;
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }

    ~TemporaryConfigHome()
    {
        if (saved)
            ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    std::string path;

private:
    std::optional<std::string> saved;
};
} // namespace TestSupport
