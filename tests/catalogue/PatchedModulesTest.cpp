#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "catalogue/AOTGenericReferences.h"
#include "packages/HotfixConstants.h"

namespace {

using game::catalogue::AOTGenericReferences;
using game::packages::HotfixConstants;

const std::string Suffix = ".dll";

std::string WithoutSuffix(const std::string& name) { return name.substr(0, name.size() - Suffix.size()); }

TEST(PatchedModuleList, HoldsNineModuleFileNamesInAscendingOrdinalOrder) {
    const auto& list = AOTGenericReferences::PatchedAOTAssemblyList();
    ASSERT_EQ(list.size(), 9u);
    for (const auto& name : list) {
        ASSERT_GT(name.size(), Suffix.size()) << name;
        EXPECT_EQ(name.substr(name.size() - Suffix.size()), Suffix) << name;
    }
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    // The two names in lower case come last: capitals sort first.
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(list[7][0])));
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(list[8][0])));
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(list[6][0])));
}

TEST(PatchedModuleList, NamesTheSameModulesAsTheMetadataLabelsInTheirListOrder) {
    const auto& list = AOTGenericReferences::PatchedAOTAssemblyList();
    std::set<std::string> names;
    for (const auto& name : list) names.insert(WithoutSuffix(name));
    const std::set<std::string> labels(HotfixConstants::MetadataAssemblies.begin(),
                                       HotfixConstants::MetadataAssemblies.end());
    EXPECT_EQ(names, labels);
    // Entry i of the list is the module at this position of the labels: the Protocol Buffers
    // runtime, the query module, the memory module, the tasks, the engine's core and JSON
    // modules, the string builder, the core library's base and the skeletal runtime.
    const std::size_t labelPositions[] = {6, 5, 7, 2, 1, 8, 3, 0, 4};
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i], std::string(HotfixConstants::MetadataAssemblies[labelPositions[i]]) + Suffix) << i;
}

TEST(PatchedModuleList, EachLabelNamesALibraryOfTheHost) {
    // The catalogue links every labelled module, so each is loaded in this process already.
    for (const std::string_view label : HotfixConstants::MetadataAssemblies) {
        const std::string file = "lib" + std::string(label) + ".so";
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(module, nullptr) << file << ": " << dlerror();
        if (module) dlclose(module);
    }
}

}  // namespace
