// FuzzFinding: a broken decoder contract seen by a fuzz entry. Thrown by Require; the libFuzzer
// binary turns it into a crash report, the replay test into a failure naming the input.
#pragma once

#include <stdexcept>
#include <string>

namespace game::fuzz {

class FuzzFinding : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Throws FuzzFinding with `broken`, the contract's wording, unless `holds`.
inline void Require(bool holds, const char* broken) {
    if (!holds) throw FuzzFinding(broken);
}

}  // namespace game::fuzz
