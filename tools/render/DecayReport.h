#pragma once

#include "tools/render/MeasuredResponse.h"

#include <string>

// The measured figures as JSON for scripts: per response its settings, the read-out, per band
// T20, T30 and EDT in seconds (null where not measurable) and the band's level, and the stereo
// figures. docs/render-report.md lists the keys.
std::string decayReportJson(const std::vector<MeasuredResponse>& responses,
                            const std::string& source);
