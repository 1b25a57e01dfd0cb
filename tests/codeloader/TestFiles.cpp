/*
 * Finds the test modules' images through paths fixed at compile time and reads them whole into
 * memory. Build-ids are taken from the output of readelf, run through a shell, so that tests
 * compare the loader with an independent tool. Missing files and commands that cannot be started
 * end in a std::runtime_error.
 */
#include "tests/codeloader/TestFiles.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

namespace codeloader_test {

std::string ModulesFolder() { return CODELOADER_TEST_MODULES; }

std::string ModuleImagePath(const std::string& name) {
    return std::string(CODELOADER_TEST_IMAGES) + "/" + name + ".so";
}

std::vector<std::uint8_t> ModuleImage(const std::string& name) { return ReadFile(ModuleImagePath(name)); }

std::string SymbolImagePath(const std::string& name) {
    return std::string(CODELOADER_TEST_IMAGES) + "/" + name + ".debug";
}

std::string CompressedSymbolImagePath(const std::string& name) {
    return std::string(CODELOADER_TEST_IMAGES) + "/" + name + ".zdebug";
}

std::vector<std::uint8_t> SymbolImage(const std::string& name) { return ReadFile(SymbolImagePath(name)); }

std::vector<std::uint8_t> CompressedSymbolImage(const std::string& name) {
    return ReadFile(CompressedSymbolImagePath(name));
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("test file missing: " + path);
    // Stream buffer iterators copy each byte as it is; formatted reading would skip whitespace.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string RunCommand(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
    std::string output;
    char buffer[4096];
    // Ends at the first read of 0 bytes; 5000 bytes of output arrive as 4096 and then 904.
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    ::pclose(pipe);
    return output;
}

std::string ReadelfBuildId(const std::string& path) {
    const std::string notes = RunCommand("readelf -n '" + path + "'");
    std::smatch match;
    // A line "Build ID: 3fa9c1" yields "3fa9c1", the captured group alone.
    return std::regex_search(notes, match, std::regex("Build ID: ([0-9a-f]+)")) ? match[1].str()
                                                                                : std::string();
}

TempFolder::TempFolder() {
    // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
    // name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "codeloader-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    _path = pattern;
}

TempFolder::~TempFolder() {
    // Taking an error code keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

}  // namespace codeloader_test
