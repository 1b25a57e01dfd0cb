#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "catalogue/AOTGenericReferences.h"

namespace {

// The loader's message with the missing symbol demangled, if it names one.
std::string Readable(std::string message) {
    const std::string marker = "undefined symbol: ";
    const auto at = message.find(marker);
    if (at == std::string::npos) return message;
    const std::string symbol = message.substr(at + marker.size());
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? message.substr(0, at + marker.size()) + name.get() : message;
}

// Loads a module with immediate binding into the global scope, as the code loader does; on
// failure the message names the first symbol the host lacks.
void* LoadNow(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) error = Readable(dlerror());
    return handle;
}

TEST(InstantiationCatalogue, ModuleWithoutInstantiationsOfItsOwnBindsAgainstTheHost) {
    // Touch the host so that it is loaded as a game module would find it.
    ASSERT_FALSE(game::catalogue::AOTGenericReferences::PatchedAOTAssemblyList().empty());
    std::string error;
    void* module = LoadNow(CATALOGUE_PROOF_MODULE, error);
    ASSERT_NE(module, nullptr) << error;
    auto* families = reinterpret_cast<int (*)()>(dlsym(module, "CatalogueProofFamilies"));
    ASSERT_NE(families, nullptr);
    EXPECT_EQ(families(), 8);
}

struct OutsideCase {
    const char* Module;
    const char* Missing;  // a part of the missing symbol's name
};

TEST(InstantiationCatalogue, ModulesUsingInstantiationsOutsideItFailToLoadNamingTheSymbol) {
    const OutsideCase cases[] = {
        {"catalogue_outside_0", "platform::scene::Float2"},
        {"catalogue_outside_1", "std::pair<long const, platform::core::Ref"},
        {"catalogue_outside_2", "query::Any<unsigned char>"},
    };
    for (const auto& outside : cases) {
        std::string error;
        void* module = LoadNow(std::string(CATALOGUE_MODULES_DIR) + "/" + outside.Module + ".so", error);
        EXPECT_EQ(module, nullptr) << outside.Module;
        EXPECT_NE(error.find("undefined symbol"), std::string::npos) << error;
        EXPECT_NE(error.find(outside.Missing), std::string::npos) << error;
    }
}

}  // namespace
