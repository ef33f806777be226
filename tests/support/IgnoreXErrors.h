#pragma once

namespace TestSupport
{
// Plug-ins leave X errors to their host, and a host ignores them. Without a window manager (a
// bare virtual display) some window-manager atoms are missing and requests naming them fail
// harmlessly; Xlib's default handler would end the process instead. The handler is process-wide,
// so it also covers the framework copies inside loaded plug-ins.
void ignoreXErrors();
} // namespace TestSupport
