/*
 * Keeps one process-wide list of calls, which test modules append to and tests read and clear.
 */
#include "tests/codeloader/TestHost.h"

namespace codeloader_test {

EntryFailure::EntryFailure(const std::string& text) : std::runtime_error(text) {}
EntryFailure::~EntryFailure() = default;

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void RecordCall(const std::string& call) { Calls().push_back(call); }

}  // namespace codeloader_test
