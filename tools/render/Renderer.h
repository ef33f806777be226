#pragma once

#include <ostream>
#include <string>
#include <vector>

// The offline renderer: runs a file through the real plug-in processor. Returns the exit status:
// 0 on success, 2 for a bad command line or file (with one line on err naming the problem).
// Progress goes to err only when showProgress is set (the program sets it for a terminal).
int runRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool showProgress = false);
