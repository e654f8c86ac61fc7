// Whole programs run from a benchmark: hostfw with an image, or a host tool doing the same work.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

// Runs argv with its standard output to `output` and its errors to /dev/null; false when it cannot be run or
// exits with a status other than 0.
bool Run(const std::vector<std::string> &argv, const std::string &output = "/dev/null");

// The instructions callgrind counts for a whole run of argv (its log kept in `log`), or nothing when the run fails.
std::optional<double> CallgrindInstructions(const std::vector<std::string> &argv, const std::string &log);

}  // namespace bench
