// The ELF image checks' fuzz entry. ReadElfImage either states the facts of the image or throws
// ElfFormatError with a text; the build-id it finds, and the note search on its own over the
// same bytes, are views inside the input. The metadata reader's answer for ELF bytes must agree
// with the facts: a separate debug file is InvalidDebugSymbolFile, anything else with the magic
// AotModuleImageOnly. The dynamic symbol reader over the same bytes either names what it found or
// throws ElfFormatError with a text.
#include <cstdint>
#include <span>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzTargets.h"
#include "platform/codeloader/DynamicSymbols.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/MetadataImage.h"

namespace game::fuzz {

namespace {

using platform::codeloader::MetadataResult;

void CheckNoteSearch(std::span<const std::uint8_t> bytes) {
    for (const std::size_t alignment : {std::size_t{4}, std::size_t{8}}) {
        const std::span<const std::uint8_t> id = platform::codeloader::FindBuildIdNote(bytes, alignment);
        Require(
            id.empty() || (id.data() >= bytes.data() && id.data() + id.size() <= bytes.data() + bytes.size()),
            "a build-id note's descriptor lies inside the notes");
    }
}

void CheckDynamicSymbols(std::span<const std::uint8_t> bytes) {
    try {
        const auto symbols = platform::codeloader::ReadDynamicSymbols(bytes);
        for (const auto* names : {&symbols.Needed, &symbols.Exported, &symbols.Undefined}) {
            for (const std::string& name : *names)
                Require(!name.empty() && name.size() < bytes.size(), "a dynamic name comes from the image");
        }
    } catch (const platform::codeloader::ElfFormatError& error) {
        Require(*error.what() != '\0', "a refused ELF image has a text");
    }
}

MetadataResult ExpectedMetadataAnswer(const platform::codeloader::ElfFacts& facts) {
    return facts.IsSeparateDebugFile() ? MetadataResult::InvalidDebugSymbolFile
                                       : MetadataResult::AotModuleImageOnly;
}

}  // namespace

int FuzzElfImage(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CheckNoteSearch(bytes);
    CheckDynamicSymbols(bytes);
    platform::codeloader::ElfFacts facts;
    try {
        facts = platform::codeloader::ReadElfImage(bytes);
    } catch (const platform::codeloader::ElfFormatError& error) {
        Require(*error.what() != '\0', "a refused ELF image has a text");
        return FuzzRefused;
    }
    Require(facts.BuildId.size() <= size, "the build-id comes from the image");
    Require(facts.ModuleName.size() <= size, "the module name comes from the image");
    Require(platform::codeloader::HexText(facts.BuildId).size() == 2 * facts.BuildId.size(),
            "the build-id's text has two digits a byte");
    Require(platform::codeloader::ReadMetadataImage(bytes).Result == ExpectedMetadataAnswer(facts),
            "the metadata reader names an ELF image by its facts");
    return FuzzAccepted;
}

}  // namespace game::fuzz
