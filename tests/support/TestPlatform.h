#pragma once

// What the tests need of the platform beyond the C++ library: temporary folders, environment
// variables (UTF-8) and files that a reader must refuse.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport
{
// A new, empty folder in the system's temporary folder; throws when none can be made.
std::string makeTemporaryFolder(const std::string& prefix);

std::optional<std::string> environment(const char* name);
void setEnvironment(const char* name, const std::string& value);
void unsetEnvironment(const char* name);

// The variable that names the folder of the user's settings: XDG_CONFIG_HOME, APPDATA.
extern const char* const configHomeVariable;

struct SpecialFile
{
    std::string file;   // its name in the folder
    std::string reason; // what a reader says of it
};

// Names of the kinds this platform has that are no regular files (a FIFO, a device, dangling
// and looping links), made in `folder`, each ending in `extension`.
std::vector<SpecialFile> makeSpecialFiles(const std::string& folder, const std::string& extension);

// The file cannot be read for as long as the returned object lives; null where it cannot be
// done (the superuser reads everything).
std::shared_ptr<void> denyReading(const std::string& path);
} // namespace TestSupport
