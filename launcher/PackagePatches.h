// PackagePatches: the version answer's additive member "patches": for each module, the digests of
// the earlier packages the content server holds a patch from to the package the answer names
// ("patches": {"Game.Core": ["<old md5>", ...]}). Absent, as in a plain answer, there are none and
// every package is fetched whole (PatchedPackage.h uses them).
//
// A plain value, read once from the answer's text; main thread like every launch step.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace game::launcher {

class PackagePatches {
public:
    // The member "patches" of the answer's JSON text, for the packages the answer names (asmCore,
    // asmMain). An answer without it, or with a member of another shape, has none; a listed digest
    // that is not 32 lower-case hexadecimal digits is passed over (it could not name a cache file).
    static PackagePatches FromAnswer(std::string_view answer) noexcept;

    // The earlier digests the content server holds a patch from to `module` at `digest`, in the
    // answer's order; none for a digest other than the answer's (a fallback build's).
    const std::vector<std::string>& From(const std::string& module, const std::string& digest) const noexcept;

    // The names a stale-file cleanup before the download of `module` at `digest` keeps, so that a
    // patch still finds its reference, and a patch cut short its kept bytes, until the new package
    // is verified: the listed packages' cache files and the patches' kept download files.
    std::vector<std::string> StaleFilesKept(const std::string& module, const std::string& digest) const;

    // What follows "<module>_" in the name a patch from `from` to `digest` is downloaded under
    // (PackageDownload.h): "<digest>.from_<from>.patch".
    static std::string DownloadName(const std::string& digest, const std::string& from);

private:
    struct Listed {
        std::string Digest;
        std::vector<std::string> From;
    };
    std::map<std::string, Listed, std::less<>> _listed;
};

}  // namespace game::launcher
