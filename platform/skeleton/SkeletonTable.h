// The skeletal-animation runtime's reflection table, for the metadata supplement.
//
// skeleton.runtime is one of the prebuilt part's ahead-of-time modules; its table lives in this
// library's own object, so the table's build fingerprint is this library's build-id. It names the
// runtime's types; none has a public static method without arguments. Built on the first call,
// it lives for the process. Any thread.
#pragma once

#include "platform/codeloader/ReflectionTable.h"

namespace platform::skeleton {

const codeloader::CodeModuleTable& SkeletonRuntimeTable();

}  // namespace platform::skeleton
