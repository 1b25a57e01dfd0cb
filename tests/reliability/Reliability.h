// Reliability: what the reliability suites share.
//
// Every suite runs in two forms. The quick form is part of the ordinary test run (`./run test`,
// also under the sanitizers), so it visits a small, fixed sample of its cases; the full form
// (`./run reliability`, which sets LAUNCHER_RELIABILITY=full) visits every case. A suite reports
// what it found with Report, one line that `./run reliability` collects into its table:
//   "reliability | <suite> | <trials> trials | <failures> failures | <what holds>"
// A suite still fails its test for any failure; the line is for the figures.
//
// Plain functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace testing_support {

// True in the full form.
bool FullSweep();

// The indices from 0 to count - 1 that a sweep visits: all of them in the full form, otherwise at
// most `quick` of them spread evenly, the first and the last included.
std::vector<std::size_t> SweepIndices(std::size_t count, std::size_t quick);

void Report(std::string_view suite, std::size_t trials, std::size_t failures, std::string_view holds);

}  // namespace testing_support
