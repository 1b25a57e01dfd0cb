// The metadata supplement on the device path: the build's shipped metadata package, its copy in the
// sandbox folder, and packages made here to show how rejected images and bad counts are handled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>

#include "launcher/PrebuiltModules.h"
#include "packages/HotfixConstants.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "tests/launcher/CodePackages.h"

namespace {

using game::launcher::BootOutcome;
using game::packages::HotfixConstants;
using platform::engine::LogLevel;
using platform::engine::RuntimePlatform;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace testing_support;

using Bytes = std::vector<std::uint8_t>;

// Whole launches run against different metadata packages, and each test judges the metadata step
// by the log, the files in the sandbox folder and the Supplemented flag of the registry's modules.
// Packages are the app's shipped file or ones built by Layout and PackContainer and put in its
// place through PrepareData. Tests with several launches share one sandbox folder, owned by a
// TemporaryFolder that outlives the worlds, so a later launch sees only what an earlier one left
// on disk. Expected images and sizes come from BuildImages, so the shipped file has to match this
// build.
const std::filesystem::path ShippedPackage = LAUNCHER_APP_DIR "/data/metadata.bytes";

// The metadata images of this build's prebuilt modules, in label order.
std::vector<Bytes> BuildImages() {
    // A registry of its own, filled by the function that registers the prebuilt modules, so no
    // launch is needed to get the images.
    platform::codeloader::AotModuleRegistry registry;
    game::launcher::RegisterPrebuiltModules(registry);
    std::vector<Bytes> images;
    // The position in the result is the position of the label; SizeLine and the tests that swap
    // images by index rely on this.
    for (const auto label : HotfixConstants::MetadataAssemblies)
        images.push_back(registry.WriteMetadataImage(label));
    return images;
}

// The unpacked layout for any count, also one the producer would refuse.
Bytes Layout(std::int32_t count, const std::vector<Bytes>& images) {
    // The result is the count, then a length and the bytes for each image. The count is not
    // compared with the number of images, so the caller can make the two disagree.
    Bytes out;
    auto append32 = [&](std::uint32_t value) {
        // The low byte goes first: 9 is written as 09 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    append32(static_cast<std::uint32_t>(count));
    for (const auto& image : images) {
        // The length stands before the bytes, so a 12-byte image takes 16 bytes in the layout.
        append32(static_cast<std::uint32_t>(image.size()));
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

// Device options whose shipped package is replaced by `packed`. The bytes go in as they are, so a
// caller passes either a packed container or bytes that cannot be unpacked.
LaunchWorldOptions ShippingPackage(Bytes packed, RuntimePlatform platform = RuntimePlatform::Android) {
    auto options = DeviceOptions(platform);
    // The hook owns the bytes and works on the world's copy of the data folder, so the app's own
    // metadata.bytes stays as it is for the other tests.
    options.PrepareData = [packed = std::move(packed)](const std::filesystem::path& data) {
        WriteBytes(data / "metadata.bytes", packed);
    };
    return options;
}

// The expected log line for the image at position `i`, with the level in front as Lines() gives
// it. SizeLine(0, 12) is "info [LoadMetadata][0|runtime.base] size: 12".
std::string SizeLine(std::size_t i, std::size_t size) {
    return fmt::format("info [LoadMetadata][{0}|{1}] size: {2}", i, HotfixConstants::MetadataAssemblies[i],
                       size);
}

// Walks the labels in their fixed order, so the result can be compared directly with AllLabels.
// Each label must be registered, because the found module is used without a null check.
std::vector<std::string> SupplementedLabels(LaunchWorld& world) {
    std::vector<std::string> labels;
    for (const auto label : HotfixConstants::MetadataAssemblies)
        if (world.Registry().Find(label)->Supplemented()) labels.emplace_back(label);
    return labels;
}

// Copies the labels into strings, the element type SupplementedLabels returns.
std::vector<std::string> AllLabels() {
    return {HotfixConstants::MetadataAssemblies.begin(), HotfixConstants::MetadataAssemblies.end()};
}

// Unpacks the shipped file and compares it image by image with what this build writes. It fails
// when the modules have changed and the shipped package has not been made again.
TEST(MetadataSupplement, TheBuildShipsOneImagePerLabelInLabelOrder) {
    const auto images = BuildImages();
    ASSERT_EQ(images.size(), 9u);
    platform::engine::MemoryStream input, output;
    input.Write(ReadBytes(ShippedPackage));
    game::packages::Decompress(input, output);
    // Reading has to start at the first byte, where the count is.
    output.SetPosition(0);
    ASSERT_EQ(game::packages::ReadSize(output), 9);
    for (const auto& image : images) {
        // Each read moves the stream on, so the length must be taken before its image and the
        // images in label order.
        const auto length = game::packages::ReadSize(output);
        const auto shipped = game::packages::ReadImage(output, length);
        EXPECT_EQ(Bytes(shipped.begin(), shipped.end()), image) << "written by this very build";
    }
}

// The first launch must leave a usable copy behind; the second proves it by running with no
// shipped package to fall back on.
TEST(MetadataSupplement, AnAndroidLaunchCopiesTheShippedPackageOnceThenReadsTheCopy) {
    // Declared before the worlds, so the folder is removed only after both launches are done with
    // it.
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    const auto copy = options.Sandbox / "metas_tag1.bytes";
    {
        // The block ends the first world before the second starts on the same sandbox folder.
        LaunchWorld first(options);
        first.AddLauncher();
        ASSERT_EQ(first.RunUntilBootEnds(), BootOutcome::Started);
        const auto shipped = "file://" + (first.Engine().Paths().DataPath / "metadata.bytes").string();
        const auto lines = Containing(first.Lines(), "[LoadMetadata]");
        // 11 lines: the location, the count and one size line for each of the 9 images, which is
        // why image i is found at lines[2 + i].
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0], "info [LoadMetadata] " + shipped);
        EXPECT_EQ(lines[1], "info [LoadMetadata] count: 9");
        const auto images = BuildImages();
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(lines[2 + i], SizeLine(i, images[i].size()));
        EXPECT_EQ(ReadBytes(copy), ReadBytes(ShippedPackage));
        EXPECT_EQ(SupplementedLabels(first), AllLabels());
        EXPECT_THAT(first.Lines(LogLevel::Error), IsEmpty());
    }
    // Without the shipped package: the copy alone serves.
    options.PrepareData = [](const std::filesystem::path& data) {
        // With the file gone, a launch that still turned to the shipped package could not
        // supplement the modules.
        std::filesystem::remove(data / "metadata.bytes");
    };
    LaunchWorld second(options);
    second.AddLauncher();
    ASSERT_EQ(second.RunUntilBootEnds(), BootOutcome::Started);
    EXPECT_EQ(Containing(second.Lines(), "[LoadMetadata]").front(), "info [LoadMetadata] " + copy.string());
    EXPECT_THAT(Containing(second.Lines(), "file://"), IsEmpty());
    EXPECT_EQ(SupplementedLabels(second), AllLabels());
}

// Three tags pass through one sandbox folder: a planted tag0, then tag1 from the first launch and
// tag2 from the second. Only the last may remain, while the code packages stay.
TEST(MetadataSupplement, ANewTagReplacesEveryCopyButNoPackageCacheFile) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    WriteBytes(options.Sandbox / "metas_tag0.bytes", {1});
    {
        LaunchWorld first(options);
        first.AddLauncher();
        ASSERT_EQ(first.RunUntilBootEnds(), BootOutcome::Started);
    }
    options.PrepareRelease = [](const std::filesystem::path& release) {
        // Only the metadata tag differs from the first release; the code packages keep their
        // digests and so their cache names.
        PublishExampleRelease(release, "tag2");
    };
    LaunchWorld second(options);
    second.AddLauncher();
    ASSERT_EQ(second.RunUntilBootEnds(), BootOutcome::Started);
    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    // The full list also shows that the digest file of the tag1 copy went together with the copy.
    EXPECT_THAT(FileNames(options.Sandbox),
                ElementsAre(core.CacheName(), main.CacheName(), "metas_tag2.bytes", "metas_tag2.bytes.md5"));
    // The second world has a server of its own, so zero means this launch took Game.Core from the
    // cache.
    EXPECT_EQ(second.Server().RequestCount(core.RequestPath()), 0u);
}

// The parameter is a platform that reads the shipped package in place and makes no copy of it.
class DirectRead : public testing::TestWithParam<RuntimePlatform> {};

TEST_P(DirectRead, ReadsTheShippedPackageAndLeavesTheSandboxAlone) {
    LaunchWorld world(DeviceOptions(GetParam()));
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    const auto lines = Containing(world.Lines(), "metadata");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "info metadata:" + (world.Engine().Paths().DataPath / "metadata.bytes").string());
    EXPECT_THAT(Containing(world.Lines(), "file://"), IsEmpty());
    // Only names with metas_ are looked for, so the check says nothing about code packages cached
    // in the same folder.
    EXPECT_THAT(Containing(FileNames(world.Sandbox()), "metas_"), IsEmpty());
    EXPECT_EQ(SupplementedLabels(world), AllLabels());
}

INSTANTIATE_TEST_SUITE_P(MetadataSupplement, DirectRead,
                         testing::Values(RuntimePlatform::IPhonePlayer, RuntimePlatform::LinuxServer),
                         [](const auto& info) {
                             // The suffix must be unique and made of letters, digits or
                             // underscores. A third platform in the list would also be called
                             // LinuxServer here and clash, so it needs a branch of its own.
                             return info.param == RuntimePlatform::IPhonePlayer ? "IPhonePlayer"
                                                                                : "LinuxServer";
                         });

// Position 1 holds the image of position 0. It is refused because runtime.base was supplemented
// just before, yet the error names Engine.Core: the label comes from the position, not from the
// image.
TEST(MetadataSupplement, ARejectedImageIsLoggedWithItsPositionAndTheRestAreStillOffered) {
    auto images = BuildImages();
    images[1] = images[0];  // runtime.base's image a second time, where Engine.Core's belongs
    LaunchWorld world(ShippingPackage(game::packages::PackContainer(Layout(9, images))));
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started) << "a rejected image does not stop the launch";
    EXPECT_THAT(Containing(world.Lines(LogLevel::Error), "[LoadMetadata]"),
                ElementsAre("[LoadMetadata][1][Engine.Core] error: AlreadySupplemented"));
    auto expected = AllLabels();
    // Position 1 is the only label left out; the seven after it must still be supplemented.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(SupplementedLabels(world), expected);
}

TEST(MetadataSupplement, TheSizeLineComesBeforeTheImageIsOffered) {
    auto images = BuildImages();
    // Twelve bytes of text, which is the size the log line below has to show.
    images[0] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    LaunchWorld world(ShippingPackage(game::packages::PackContainer(Layout(9, images))));
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    const auto lines = world.Lines();
    const auto size = IndexOf(lines, SizeLine(0, 12));
    const auto error = IndexOf(lines, "error [LoadMetadata][0][runtime.base] error: UnknownImageFormat");
    // IndexOf gives lines.size() for a line that is not there. Once the error line is known to be
    // found, the next check also proves that the size line exists.
    ASSERT_LT(error, lines.size());
    EXPECT_LT(size, error);
    EXPECT_EQ(SupplementedLabels(world).size(), 8u);
}

// The nine labels have positions 0 to 8, so a tenth image has no label. The step fails there, but
// the nine modules before it stay supplemented.
TEST(MetadataSupplement, ACountOfTenFailsAfterNineImages) {
    auto images = BuildImages();
    images.push_back(images[0]);
    LaunchWorld world(ShippingPackage(game::packages::PackContainer(Layout(10, images))));
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);
    EXPECT_EQ(SupplementedLabels(world), AllLabels());
    // Nine size lines, not ten: the failure comes before the tenth image's size is logged.
    EXPECT_EQ(Containing(world.Lines(), "] size: ").size(), 9u);
    EXPECT_THAT(Containing(world.Lines(), "[LoadAssemblyAsync]"), IsEmpty())
        << "no code package after a failed step";
    EXPECT_EQ(world.Lines(LogLevel::Exception).size(), 1u);
}

// A bad copy costs one warning and a new copy from the shipped package, not the launch.
TEST(MetadataSupplement, ACopyThatDoesNotUnpackIsDeletedAndCopiedAgain) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    const auto copy = options.Sandbox / "metas_tag1.bytes";
    WriteBytes(copy, {0x10, 0, 0, 0, 0x81});  // a size prefix, then a varint cut short
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    EXPECT_EQ(world.Lines(LogLevel::Warning).size(), 1u);
    // The space after the bracket keeps out the size lines, which go on with "[0|". The count line
    // still matches, hence at least two lines rather than exactly two.
    const auto lines = Containing(world.Lines(), "info [LoadMetadata] ");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info [LoadMetadata] " + copy.string());
    // Directly after the copy's path comes the shipped location, with no count line between them:
    // the bad copy failed before its count was logged.
    EXPECT_EQ(lines[1],
              "info [LoadMetadata] file://" + (world.Engine().Paths().DataPath / "metadata.bytes").string());
    EXPECT_EQ(ReadBytes(copy), ReadBytes(ShippedPackage));
    EXPECT_EQ(SupplementedLabels(world), AllLabels());
}

// One case of a shipped package that does not unpack, with or without an equally bad copy already
// in the sandbox folder.
struct BrokenShipped {
    const char* Name;
    bool WithCopy;  // a copy that does not unpack either lies in the sandbox folder
};

// GoogleTest finds this by argument type and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const BrokenShipped& broken, std::ostream* out) { *out << broken.Name; }

class BrokenShippedPackage : public testing::TestWithParam<BrokenShipped> {};

// Copying again helps only when the shipped package is good. Here it is bad too, so the step must
// fail after one copy instead of deleting and copying forever.
TEST_P(BrokenShippedPackage, FailsTheStepAfterCopyingItOnce) {
    TemporaryFolder device;
    auto options = ShippingPackage({0x10, 0, 0, 0, 0x81});
    options.Sandbox = device.Path() / "sandbox";
    if (GetParam().WithCopy) WriteBytes(options.Sandbox / "metas_tag1.bytes", {0x10, 0, 0, 0, 0x81});
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);
    EXPECT_EQ(Containing(world.Lines(), "file://").size(), 1u);
    // The warning belongs to a copy that was found and thrown away. Without such a copy there is
    // only the final failure.
    EXPECT_EQ(world.Lines(LogLevel::Warning).size(), GetParam().WithCopy ? 1u : 0u);
    const auto failures = world.Lines(LogLevel::Exception);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Unexpected end of stream"), std::string::npos) << failures[0];
    EXPECT_THAT(Containing(world.Lines(), "[LoadAssemblyAsync]"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(MetadataSupplement, BrokenShippedPackage,
                         testing::Values(BrokenShipped{"NoCopy", false}, BrokenShipped{"BrokenCopy", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The shipped package is fetched by its file location: characters of the app's folder that mean
// something in an address must stay part of the path.
TEST(MetadataSupplement, ADataFolderWithASpaceAndAHashIsCopiedFrom) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    // The space and the hash sit in a parent folder, so they are part of the address but not of
    // the file name.
    options.DataFolder = device.Path() / "my game #2" / "data";
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    // The space becomes %20 and the hash %23; a bare hash would start a fragment and cut the path
    // off after "my game ". The temporary folder's path is compared unescaped, so it must not hold
    // such characters itself.
    EXPECT_THAT(Containing(world.Lines(), "[LoadMetadata] file://"),
                ElementsAre("info [LoadMetadata] file://" + device.Path().string() +
                            "/my%20game%20%232/data/metadata.bytes"));
    EXPECT_EQ(ReadBytes(options.Sandbox / "metas_tag1.bytes"), ReadBytes(ShippedPackage));
    EXPECT_EQ(SupplementedLabels(world), AllLabels());
}

class UnusableTag : public testing::TestWithParam<const char*> {};

// The tag becomes part of a file name, so an unusable one must be refused before the sandbox
// folder is touched.
TEST_P(UnusableTag, FailsBeforeAnyFile) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    // A copy of another tag, which the cleanup for a new tag would delete. Its survival shows that
    // the cleanup never ran.
    WriteBytes(options.Sandbox / "metas_old.bytes", {1});
    options.PrepareRelease = [](const std::filesystem::path& release) {
        // GetParam is static, so the hook can call it without capturing the test.
        PublishExampleRelease(release, GetParam());
    };
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);
    EXPECT_THAT(FileNames(options.Sandbox), ElementsAre("metas_old.bytes"));
    EXPECT_THAT(Containing(world.Lines(LogLevel::Info), "[LoadMetadata]"), IsEmpty());
    EXPECT_THAT(Containing(world.Lines(), "[LoadAssemblyAsync]"), IsEmpty());
    EXPECT_THAT(Containing(world.Lines(LogLevel::Exception), "the metadata tag"), testing::SizeIs(1));
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "escape.bytes"));
}

// Path separators of both kinds, an empty tag, and characters with a meaning in an address. The
// cases are numbered 0 to 6, because these tags could not serve as test names.
INSTANTIATE_TEST_SUITE_P(MetadataSupplement, UnusableTag,
                         testing::Values("../escape", "..\\escape", "", "tag?1", "tag#1", "tag%31", "tag 1"));

// One way to spoil the sandbox copy or its digest file, applied between two launches.
struct CopyDamage {
    const char* Name;
    std::function<void(const std::filesystem::path& copy)> Apply;
};

void PrintTo(const CopyDamage& damage, std::ostream* out) { *out << damage.Name; }

// `where` runs from 0 for the first byte to 1 for the last, and `bit` from 0 to 7. In a file of
// 101 bytes, 0.5 picks byte 50, and bit 3 flips 0x08 in it. The file must not be empty.
std::function<void(const std::filesystem::path&)> FlipBit(double where, int bit) {
    return [=](const std::filesystem::path& copy) {
        auto bytes = ReadBytes(copy);
        // Scaling by the size less one keeps `where` = 1 on the last byte instead of one past it.
        bytes[static_cast<std::size_t>(where * static_cast<double>(bytes.size() - 1))] ^= 1u << bit;
        WriteBytes(copy, bytes);
    };
}

// Each case runs three launches on one sandbox folder: one makes the copy, one finds it damaged,
// one uses the new copy.
class DamagedCopy : public testing::TestWithParam<CopyDamage> {};

// Most bit flips of a copy still unpack: only its recorded digest shows them.
TEST_P(DamagedCopy, IsDeletedWithOneWarningAndCopiedAgain) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    const auto copy = options.Sandbox / "metas_tag1.bytes";
    {
        LaunchWorld first(options);
        first.AddLauncher();
        ASSERT_EQ(first.RunUntilBootEnds(), BootOutcome::Started);
    }
    // No world is alive here, so the change cannot meet a launch that is still reading or writing
    // the copy.
    GetParam().Apply(copy);

    {
        LaunchWorld second(options);
        second.AddLauncher();
        ASSERT_EQ(second.RunUntilBootEnds(), BootOutcome::Started);
        const auto warnings = second.Lines(LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(copy.string()), std::string::npos) << warnings[0];
        EXPECT_EQ(Containing(second.Lines(), "file://").size(), 1u);
        EXPECT_EQ(ReadBytes(copy), ReadBytes(ShippedPackage));
        EXPECT_EQ(SupplementedLabels(second), AllLabels());
        EXPECT_THAT(second.Lines(LogLevel::Error), IsEmpty());
    }
    // The third launch shows that the second recorded a digest for its new copy; otherwise it
    // would warn and copy once more.
    LaunchWorld third(options);
    third.AddLauncher();
    ASSERT_EQ(third.RunUntilBootEnds(), BootOutcome::Started);
    EXPECT_THAT(third.Lines(LogLevel::Warning), IsEmpty()) << "the new copy is trusted again";
    EXPECT_THAT(Containing(third.Lines(), "file://"), IsEmpty());
}

// The last two cases leave the copy itself intact and spoil only its digest file. A copy that
// cannot be confirmed is replaced just like a damaged one.
INSTANTIATE_TEST_SUITE_P(
    MetadataSupplement, DamagedCopy,
    testing::Values(CopyDamage{"FirstBitOfThePrefix", FlipBit(0, 0)},
                    CopyDamage{"ABitInTheMiddle", FlipBit(0.5, 3)}, CopyDamage{"LastBit", FlipBit(1, 7)},
                    CopyDamage{"Truncated",
                               [](const auto& copy) { std::filesystem::resize_file(copy, 100); }},
                    CopyDamage{"DigestMissing",
                               [](const auto& copy) { std::filesystem::remove(copy.string() + ".md5"); }},
                    CopyDamage{"DigestOfAnotherPackage",
                               [](const auto& copy) {
                                   // 32 hex digits, so the digest has the right form and only the
                                   // comparison with the copy can refuse it.
                                   WriteFile(copy.string() + ".md5", "0123456789abcdef0123456789abcdef");
                               }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
