// The producer's side of signed releases: the key file launcher-pack keygen writes, and the signed
// statement launcher-pack release --sign adds to version.json over the release it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "packages/ReleaseKeys.h"
#include "packages/ReleaseStatement.h"
#include "tests/engine/TestEngine.h"
#include "tests/release/ReleaseFiles.h"
#include "tools/launcher-pack/Release.h"

namespace {

using namespace release_test;
using namespace game::packages;
namespace fs = std::filesystem;

// Generates a key file, signs a release with it and checks the result as a reader of the answer
// would: the signature first, over the statement's exact text, then the parsed fields against the
// rest of the answer. The key tests cover file permissions, refusal to overwrite and the text form
// of public keys. The last test covers the durations given as text.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SigningKey, IsWrittenForItsOwnerOnlyAndNeverReplaced) {
    testing_support::TemporaryFolder folder;
    const fs::path path = folder.Path() / "release.key";
    const PublicKey key = GenerateKeyFile(path);

    struct stat info {};
    // `info` is filled only when stat succeeds, so the test must stop here otherwise.
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadPublicKeyOfKeyFile(path), key);
    const std::string before = ReadText(path);
    // Throwing is not enough: the text is compared afterwards, because a key lost to a second run
    // could not be made again.
    EXPECT_THROW(GenerateKeyFile(path), ReleaseKeyError);
    EXPECT_EQ(ReadText(path), before) << "an existing key was replaced";
    EXPECT_EQ(ParsePublicKeyText(PublicKeyText(key)), key);
}

TEST(SigningKey, PublicKeyTextsThatAreNotKeysAreRefused) {
    // The texts lack the prefix, the key after it or both, carry another prefix, or hold something
    // that does not read as a key.
    for (const char* text : {"", "ed25519:", "rsa:AAAA", "ed25519:AAAA", "ed25519:not base64!",
                             "ed25519:zS0ewrEincermmN/oPZdbp7aabbaxfmf8nxIVUt44f8"})
        EXPECT_THROW(ParsePublicKeyText(text), ReleaseKeyError) << text;
}

TEST(SignedReleaseWriter, CarriesAStatementOverTheAnswersDigestsThatVerifiesUnderTheKey) {
    testing_support::TemporaryFolder folder;
    const fs::path keyFile = folder.Path() / "release.key";
    const PublicKey key = GenerateKeyFile(keyFile);
    pack::ReleaseRequest request;
    request.Modules = {{"Game.Core", ModuleImage("Game.Core"), SymbolImage("Game.Core")},
                       {"Game.Main", ModuleImage("Game.Main"), SymbolImage("Game.Main")}};
    request.MetadataPackage = ShippedMetadata;
    request.Folder = folder.Path() / "release";
    request.Host = {Player};
    request.Answer.ServerVersion = "3.2.1";
    request.Signing = {keyFile, 42, std::chrono::hours(24), "com.example.game", "android"};
    // Taken before the release is written, so the expiry can be checked from below without knowing
    // how long writing takes.
    const auto before = std::chrono::system_clock::now();

    pack::WriteRelease(request);

    const auto answer = nlohmann::json::parse(ReadText(request.Folder / "version.json"));
    // The statement is a string inside the answer, not a nested object. The signature covers
    // exactly these bytes, so they are verified before being parsed.
    const std::string text = answer.at(StatementMember);
    const auto signature = DecodeBase64(answer.at(SignatureMember).get<std::string>());
    EXPECT_TRUE(VerifySignature(key, Bytes(text), signature));
    const ReleaseStatement statement = ParseStatement(text);
    EXPECT_EQ(statement.App, "com.example.game");
    EXPECT_EQ(statement.Platform, "android");
    EXPECT_EQ(statement.AsmCore, answer.at("asmCore"));
    EXPECT_EQ(statement.AsmMain, answer.at("asmMain"));
    EXPECT_EQ(statement.AsmMetas, answer.at("asmMetas"));
    EXPECT_EQ(statement.ServerVersion, "3.2.1");
    EXPECT_EQ(statement.Counter, 42u);
    EXPECT_EQ(statement.KeyId, KeyId(key));
    // Rounded down because an expiry in whole seconds may lie below the precise time: written at
    // 10.9 s it may count from 10, which is less than a `before` of 10.7 but not less than 10.
    EXPECT_GE(statement.Expires, std::chrono::floor<std::chrono::seconds>(before) + std::chrono::hours(24));
    EXPECT_EQ(StatementText(statement), text) << "the statement reads back to its exact bytes";
}

TEST(SignedReleaseWriter, DurationsAreAWholeNumberAndAUnit) {
    // The expected values are seconds: 45 * 60 = 2700, 12 * 3600 = 43200, 30 * 86400 = 2592000.
    const std::pair<const char*, std::int64_t> valid[] = {
        {"90s", 90}, {"45m", 2700}, {"12h", 43200}, {"30d", 2592000}};
    for (const auto& [text, seconds] : valid) EXPECT_EQ(pack::ParseDuration(text).count(), seconds) << text;
    // Zero, signs, fractions, a missing or unknown unit and joined units are refused. So is
    // 9999999999d, although its roughly 8.64e14 seconds would fit into 64 bits.
    for (const char* text : {"", "d", "0d", "-1d", "1.5h", "12", "12w", "1h30m", "9999999999d"})
        EXPECT_THROW(pack::ParseDuration(text), std::invalid_argument) << text;
}

}  // namespace
