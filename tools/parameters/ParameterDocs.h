#pragma once

#include <string>

// The parameter page of the docs (docs/parameters.md), written from the parameter table: what
// each parameter is called where, its unit, range, default and what presets do with it.
std::string parameterDocs();
