// TestFiles: the code loader tests' access to the test modules built beside them and to a temporary
// folder of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace codeloader_test {

// The folder of the unstripped test modules ("<folder>/Game.Main.so"), as an editor has them.
std::string ModulesFolder();
// The image files of a test module: its stripped shared object and its separate debug file, as is
// or with compressed debug sections.
std::vector<std::uint8_t> ModuleImage(const std::string& name);
std::vector<std::uint8_t> SymbolImage(const std::string& name);
std::vector<std::uint8_t> CompressedSymbolImage(const std::string& name);
std::string SymbolImagePath(const std::string& name);
std::string CompressedSymbolImagePath(const std::string& name);
std::string ModuleImagePath(const std::string& name);

std::vector<std::uint8_t> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Runs a shell command and returns what it printed on standard output.
std::string RunCommand(const std::string& command);
// The GNU build-id of an ELF file as readelf prints it (lower-case hex), "" when it has none.
std::string ReadelfBuildId(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

}  // namespace codeloader_test
