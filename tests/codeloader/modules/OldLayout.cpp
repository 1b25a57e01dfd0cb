// Test module whose reflection table has a layout this host does not read.
#include "platform/codeloader/ReflectionTable.h"

namespace {
const platform::codeloader::CodeModuleTable Table{99, "Game.OldLayout", nullptr, 0};
}

extern "C" __attribute__((visibility("default"))) const platform::codeloader::CodeModuleTable*
CodeModuleReflection() {
    return &Table;
}
