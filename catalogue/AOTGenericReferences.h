// AOTGenericReferences: the file names of the prebuilt modules whose metadata the launcher
// supplements, as a fixed public list.
//
// The list holds one entry per module label of HotfixConstants::MetadataAssemblies: the label
// with ".dll" appended, the entries in ascending ordinal order of their characters (capital
// letters before lower-case ones). It is built on first use and never changes; nothing in the
// launcher reads it. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace game::catalogue {

class AOTGenericReferences : public platform::engine::Component {
public:
    AOTGenericReferences() = default;

    static const std::vector<std::string>& PatchedAOTAssemblyList();
    // Whether the list has been built (it is built by the first read).
    static bool IsListBuilt() noexcept;
};

}  // namespace game::catalogue
