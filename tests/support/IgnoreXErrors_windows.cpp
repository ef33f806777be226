#include "tests/support/IgnoreXErrors.h"

// Windows has no X server and so no X errors to ignore.
void TestSupport::ignoreXErrors() {}
