#include "tests/support/IgnoreXErrors.h"

// Kept apart from the tests: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

void TestSupport::ignoreXErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}
