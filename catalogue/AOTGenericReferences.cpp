#include "catalogue/AOTGenericReferences.h"

#include <algorithm>
#include <atomic>

#include "packages/HotfixConstants.h"

namespace game::catalogue {

namespace {

std::atomic<bool> listBuilt{false};

std::vector<std::string> BuildList() {
    std::vector<std::string> list;
    for (const std::string_view label : packages::HotfixConstants::MetadataAssemblies)
        list.push_back(std::string(label) + ".dll");
    // std::string compares code unit by code unit, as unsigned bytes: the ordinal order.
    std::sort(list.begin(), list.end());
    listBuilt.store(true);
    return list;
}

}  // namespace

const std::vector<std::string>& AOTGenericReferences::PatchedAOTAssemblyList() {
    static const std::vector<std::string> list = BuildList();
    return list;
}

bool AOTGenericReferences::IsListBuilt() noexcept { return listBuilt.load(); }

}  // namespace game::catalogue
