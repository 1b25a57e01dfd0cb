// OutputFile: a file the packer writes piece by piece and puts in place whole, for outputs too
// large to hold in memory.
//
// The bytes go to a temporary file beside the output (named as the engine's FileSystem names its
// temporaries, so the same leftover pattern matches it); Commit syncs it and renames it over the
// output, so the output is either the old file or the whole new one, never a torn one, as with
// FileSystem::WriteAtomically (a diagnostic output may skip the syncs, see Keeping). An output not committed
// is removed when the OutputFile is destroyed. Failures throw FileSystemError naming the call and the path.
// One owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace game::packages::pack {

class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // How far a committed output is kept: through a power loss (what a release or a deploy
    // depends on), or through a crash of the process only, for a diagnostic copy that running
    // the command again makes anew; after a power loss that one may be missing or short.
    enum class Keeping { ThroughPowerLoss, ThroughProcessCrash };

    void Write(std::span<const std::uint8_t> bytes);
    // Renames the file over the output; kept through a power loss, it syncs the file first and
    // the folder after.
    void Commit(Keeping keeping = Keeping::ThroughPowerLoss);

private:
    std::filesystem::path _path;
    std::filesystem::path _temporary;
    int _fd = -1;
};

}  // namespace game::packages::pack
