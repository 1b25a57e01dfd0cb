// TestHost: a host library for the code loader's tests, standing in for the engine that game modules
// call into. The test modules use these symbols without linking against this library: the dynamic
// linker binds them at load time against the host, as it binds a game module against the engine.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace codeloader_test {

// Thrown by a test module's entry, so a test can see that it arrives unchanged.
class EntryFailure : public std::runtime_error {
public:
    explicit EntryFailure(const std::string& text);
    ~EntryFailure() override;
};

// Every call a test module reported, oldest first.
std::vector<std::string>& Calls();
void RecordCall(const std::string& call);

}  // namespace codeloader_test
