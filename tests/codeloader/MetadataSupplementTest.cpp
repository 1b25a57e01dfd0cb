// The metadata supplement: metadata images written for the prebuilt part's modules and offered back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/codeloader/AotModuleRegistry.h"
#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/MetadataImage.h"
#include "platform/codeloader/MetadataImageFormat.h"
#include "platform/codeloader/ModuleExport.h"
#include "tests/codeloader/TestFiles.h"

namespace codeloader_test {
namespace {

using namespace platform::codeloader;
using Bytes = std::vector<std::uint8_t>;

// Writes metadata images from registered module tables, alters some of them, and offers them to a
// registry to check the result code. Small helpers build, patch and resize the image bytes, and a
// case table pairs each offer with its expected answer. Registries are made fresh for an offer or
// a test, because they remember which modules are registered and supplemented. The later tests
// read a written image back and compare fingerprints with the build-id that readelf reports.
void Run() {}
void Stop() {}
void Parse() {}

// This table and the next share a module name and live in the same binary, so their fingerprints
// agree too. The second lacks Stop, so only a comparison of types and methods can tell them apart.
CODELOADER_DECLARE_TABLE(TasksTable, "Prebuilt.Tasks",
                         ExportType("Prebuilt.Tasks.Scheduler", ExportMethod("Run", &Run),
                                    ExportMethod("Stop", &Stop)),
                         ExportType("Prebuilt.Tasks.Timer"))
CODELOADER_DECLARE_TABLE(ChangedTasksTable, "Prebuilt.Tasks",
                         ExportType("Prebuilt.Tasks.Scheduler", ExportMethod("Run", &Run)),
                         ExportType("Prebuilt.Tasks.Timer"))
CODELOADER_DECLARE_TABLE(JsonTable, "Prebuilt.Json",
                         ExportType("Prebuilt.Json.Reader", ExportMethod("Parse", &Parse)))

constexpr std::size_t NameSize = std::char_traits<char>::length("Prebuilt.Tasks");
// After the header come a two-byte name length, the name, and one byte with the fingerprint's
// length. For the 14 characters of Prebuilt.Tasks the fingerprint therefore starts 2 + 14 + 1 = 17
// bytes past the header.
constexpr std::size_t FingerprintOffset = MetadataHeaderSize + 2 + NameSize + 1;

Bytes TasksImage() {
    AotModuleRegistry registry;
    registry.Register(TasksTable());
    return registry.WriteMetadataImage("Prebuilt.Tasks");
}

// The registry here serves only to write the image, so the one that later receives the image need
// not know the table. Register runs while the argument is evaluated, so the module is present when
// writing starts.
Bytes ImageFrom(const CodeModuleTable& table) {
    AotModuleRegistry registry;
    return registry.WriteMetadataImage(registry.Register(table).Name());
}

// Works on its own copy, so the caller's image stays as it was. The values overwrite bytes in
// place without changing the size; offset plus their number must stay within the image.
Bytes Patched(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + offset);
    return bytes;
}

// A smaller size cuts the end off; a larger one appends zero bytes.
Bytes Resized(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Not "/proc/self/exe" itself: readelf runs in a process of its own.
std::string ThisExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The type count follows the fingerprint, whose length is the byte just before it. With a 20-byte
// build-id the count starts at FingerprintOffset + 20.
std::size_t TypeCountOffset() { return FingerprintOffset + TasksImage()[FingerprintOffset - 1]; }

struct SupplementCase {
    const char* Scenario;
    // A function rather than ready bytes, so an image is built only when its own case is run.
    std::function<Bytes()> Image;
    MetadataMode Mode;
    MetadataResult Expected;
};

TEST(MetadataSupplement, EachImageIsAnsweredWithItsResultCode) {
    const auto consistent = MetadataMode::Consistent;
    // Differs from the host's machine whichever of the two that is. Both numbers, 62 for EM_X86_64
    // and 183 for EM_AARCH64, fit in one byte, so the patch below can write the field's high byte
    // as 0.
    const std::uint8_t otherMachine = HostMachine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    const SupplementCase cases[] = {
        {"image of the registered build", TasksImage, consistent, MetadataResult::Success},
        {"superset mode", TasksImage, MetadataMode::Superset, MetadataResult::NotImplemented},
        {"mode 7", TasksImage, static_cast<MetadataMode>(7), MetadataResult::InvalidMode},
        {"mode -1", TasksImage, static_cast<MetadataMode>(-1), MetadataResult::InvalidMode},
        {"no bytes", [] { return Bytes(); }, consistent, MetadataResult::InvalidImage},
        {"shorter than the magic", [] { return Text("AOT"); }, consistent, MetadataResult::InvalidImage},
        {"header cut short", [] { return Resized(TasksImage(), 8); }, consistent,
         MetadataResult::InvalidImage},
        {"last byte missing", [] { return Resized(TasksImage(), TasksImage().size() - 1); }, consistent,
         MetadataResult::InvalidImage},
        {"a byte after the table", [] { return Resized(TasksImage(), TasksImage().size() + 1); }, consistent,
         MetadataResult::InvalidImage},
        {"reserved field set", [] { return Patched(TasksImage(), MetadataReservedOffset, {1}); }, consistent,
         MetadataResult::InvalidImage},
        {"empty module name",
         [] {
             // Only the two length bytes become zero; the name's characters stay behind them.
             return Patched(TasksImage(), MetadataHeaderSize, {0, 0});
         },
         consistent, MetadataResult::InvalidImage},
        {"type count beyond the bytes",
         [] {
             // Four bytes of 255 claim 4294967295 types, so the count has to be weighed against
             // the bytes that are left.
             return Patched(TasksImage(), TypeCountOffset(), {255, 255, 255, 255});
         },
         consistent, MetadataResult::InvalidImage},
        {"module not in the prebuilt part", [] { return ImageFrom(JsonTable()); }, consistent,
         MetadataResult::AotModuleNotFound},
        {"fingerprint of another build",
         [] {
             // Inverting a byte is sure to change it, whatever the build-id is. Lengths and layout
             // stay valid, so the image can still be read and only the match with the registered
             // module fails.
             return Patched(TasksImage(), FingerprintOffset,
                            {static_cast<std::uint8_t>(~TasksImage()[FingerprintOffset])});
         },
         consistent, MetadataResult::AotModuleNotFound},
        {"table with other methods", [] { return ImageFrom(ChangedTasksTable()); }, consistent,
         MetadataResult::AotModuleNotFound},
        {"code module image", [] { return ModuleImage("Game.Core"); }, consistent,
         MetadataResult::AotModuleImageOnly},
        {"debug symbol file", [] { return SymbolImage("Game.Core"); }, consistent,
         MetadataResult::InvalidDebugSymbolFile},
        {"unknown format", [] { return Text("metadata, honestly"); }, consistent,
         MetadataResult::UnknownImageFormat},
        {"format version 2",
         [] {
             return Patched(TasksImage(), MetadataVersionOffset, {2, 0});
         },
         consistent, MetadataResult::UnsupportedFormatVersion},
        {"another machine",
         [=] {
             return Patched(TasksImage(), MetadataMachineOffset, {otherMachine, 0});
         },
         consistent, MetadataResult::FormatVariantMismatch},
        {"another pointer size", [] { return Patched(TasksImage(), MetadataPointerSizeOffset, {2}); },
         consistent, MetadataResult::FormatVariantMismatch},
        {"another byte order", [] { return Patched(TasksImage(), MetadataByteOrderOffset, {ELFDATA2MSB}); },
         consistent, MetadataResult::FormatVariantMismatch},
    };
    // With one registry for all cases, the first success would turn later valid offers into
    // AlreadySupplemented. Only Prebuilt.Tasks is registered, which is why the intact
    // Prebuilt.Json image is not found.
    for (const SupplementCase& offer : cases) {
        AotModuleRegistry registry;
        registry.Register(TasksTable());
        const MetadataResult result = registry.SupplementMetadata(offer.Image(), offer.Mode);
        // Compared as text, so a failure prints the names of the codes.
        EXPECT_EQ(ToString(result), ToString(offer.Expected)) << offer.Scenario;
        // A refused offer must not mark the module, or a valid one could no longer follow.
        EXPECT_EQ(registry.Find("Prebuilt.Tasks")->Supplemented(), result == MetadataResult::Success)
            << offer.Scenario;
    }
}

TEST(MetadataSupplement, SecondSupplementOfAModuleIsAlreadySupplemented) {
    AotModuleRegistry registry;
    registry.Register(TasksTable());
    registry.Register(JsonTable());

    // If this refused mode marked the module, the next offer would answer AlreadySupplemented
    // instead of Success.
    EXPECT_EQ(registry.SupplementMetadata(TasksImage(), MetadataMode::Superset),
              MetadataResult::NotImplemented);
    EXPECT_EQ(registry.SupplementMetadata(TasksImage(), MetadataMode::Consistent), MetadataResult::Success);
    EXPECT_EQ(registry.SupplementMetadata(TasksImage(), MetadataMode::Consistent),
              MetadataResult::AlreadySupplemented);
    // The mark belongs to a single module, so Prebuilt.Json can still be supplemented after
    // Prebuilt.Tasks.
    EXPECT_FALSE(registry.Find("Prebuilt.Json")->Supplemented());
    EXPECT_EQ(
        registry.SupplementMetadata(registry.WriteMetadataImage("Prebuilt.Json"), MetadataMode::Consistent),
        MetadataResult::Success);
}

TEST(MetadataSupplement, ResultCodesHaveNamesForTheLogAndOthersShowTheirNumber) {
    // The numbers are written out, so renumbering the enum breaks this test. Values without a
    // name, here 11 and -1, come back as decimal text.
    const std::pair<int, const char*> names[] = {
        {0, "Success"},
        {1, "InvalidImage"},
        {2, "NotImplemented"},
        {3, "AotModuleNotFound"},
        {4, "AotModuleImageOnly"},
        {5, "AlreadySupplemented"},
        {6, "InvalidMode"},
        {7, "InvalidDebugSymbolFile"},
        {8, "UnknownImageFormat"},
        {9, "UnsupportedFormatVersion"},
        {10, "FormatVariantMismatch"},
        {11, "11"},
        {-1, "-1"},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(ToString(static_cast<MetadataResult>(code)), name);
}

TEST(MetadataSupplement, WrittenImageCarriesTheModuleAsRegistered) {
    const MetadataReadResult read = ReadMetadataImage(TasksImage());

    ASSERT_EQ(read.Result, MetadataResult::Success);
    EXPECT_EQ(read.Image.ModuleName, "Prebuilt.Tasks");
    EXPECT_EQ(read.Image.Variant, MetadataVariant::Host());
    // Types and methods keep the order of the declared table, and a type without methods is still
    // listed, with no names under it.
    EXPECT_EQ(read.Image.Types, (std::vector<MetadataTypeNames>{{"Prebuilt.Tasks.Scheduler", {"Run", "Stop"}},
                                                                {"Prebuilt.Tasks.Timer", {}}}));
    // TasksTable is compiled into the test binary, so the fingerprint must be that binary's
    // build-id.
    EXPECT_EQ(HexText(read.Image.Fingerprint), ReadelfBuildId(ThisExecutable()));
}

TEST(MetadataSupplement, FingerprintIsTheBuildIdOfTheObjectHoldingTheTable) {
    const std::string path = ModulesFolder() + "/Game.Core.so";
    // RTLD_NOW binds the symbols at once, so a missing one fails here and not at a later call.
    // RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto reflection = reinterpret_cast<ReflectionFunction>(dlsym(library, ReflectionSymbol));
    AotModuleRegistry registry;

    const AotModule& core = registry.Register(*reflection());

    EXPECT_EQ(HexText(core.Fingerprint()), ReadelfBuildId(path));
    // The same registry holds modules from two objects with different build-ids, so the
    // fingerprint must follow the table's address and not the process.
    EXPECT_EQ(HexText(registry.Register(TasksTable()).Fingerprint()), ReadelfBuildId(ThisExecutable()));
    dlclose(library);
}

TEST(MetadataSupplement, RegistryRefusesASecondModuleOfTheSameName) {
    AotModuleRegistry registry;
    registry.Register(TasksTable());

    // The two tables list different methods, but the equal name alone is enough to refuse the
    // second.
    EXPECT_THROW(registry.Register(ChangedTasksTable()), InvalidModuleError);
    // JsonTable is part of this binary, yet an image can be written only for a module registered
    // in this registry.
    EXPECT_THROW(registry.WriteMetadataImage("Prebuilt.Json"), ModuleNotFoundError);
}

}  // namespace
}  // namespace codeloader_test
