// The libFuzzer binary of one target: the build names the target (FUZZ_TARGET_NAME) and the entry
// is taken from FuzzTargets, so the table stays the one place that pairs names with entries. A
// finding becomes an abort, which libFuzzer reports with the input that caused it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "fuzz/FuzzTargets.h"

namespace {

game::fuzz::FuzzEntry FindEntry() {
    for (const game::fuzz::FuzzTarget& target : game::fuzz::FuzzTargets) {
        if (target.Name == FUZZ_TARGET_NAME) return target.Entry;
    }
    std::fprintf(stderr, "no fuzz target is named %s\n", FUZZ_TARGET_NAME);
    std::abort();
}

const game::fuzz::FuzzEntry Entry = FindEntry();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Entry(data, size);
    } catch (const std::exception& finding) {
        std::fprintf(stderr, "finding in %s: %s\n", FUZZ_TARGET_NAME, finding.what());
        std::abort();
    }
    return 0;
}
