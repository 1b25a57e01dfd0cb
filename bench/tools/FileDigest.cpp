// file_digest FILE: prints the lower-case MD5 of the file, computed as the launcher digests a cache
// file: the file mapped through the engine's file system, each piece copied into a StagedDigest's
// room and hashed there on its thread, as the digesting chunk reader does (without the decode).
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "packages/Md5Digest.h"
#include "packages/PackageFormat.h"
#include "packages/StagedDigest.h"
#include "platform/engine/FileSystem.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_digest FILE\n");
        return 2;
    }
    try {
        const auto mapped = platform::engine::RealFileSystem().MapReadOnly(argv[1]);
        const auto bytes = mapped.Bytes();
        constexpr std::size_t Piece = game::packages::DefaultBlockSize;
        game::packages::StagedDigest digest;
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t length = std::min(Piece, bytes.size() - done);
            std::memcpy(digest.Stage(length).data(), bytes.data() + done, length);
            digest.Digest();
            done += length;
        }
        std::printf("%s\n", game::packages::ToHex(digest.Finish()).c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "file_digest: %s\n", error.what());
        return 1;
    }
    return 0;
}
