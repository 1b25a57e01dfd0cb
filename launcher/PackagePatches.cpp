/*
 * Reads the version answer's optional patch lists and answers, for a module and digest, which
 * older packages a patch may start from. FromAnswer stores each module's list beside the digest
 * the same answer gives for that module. From compares that digest on lookup, and StaleFilesKept
 * goes through From, so a list never applies to another build's package.
 */
#include "launcher/PackagePatches.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "launcher/PackageDownload.h"
#include "packages/Md5Digest.h"

namespace game::launcher {

namespace {

// Digests are compared as plain text, so upper-case hexadecimal is refused along with a wrong
// length.
bool IsDigest(const std::string& text) {
    return text.size() == 2 * packages::Md5Length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

PackagePatches PackagePatches::FromAnswer(std::string_view answer) noexcept {
    PackagePatches patches;
    try {
        // With the last argument false, malformed text gives a discarded value instead of an
        // exception, and the next test turns it into no patches.
        const auto json = nlohmann::json::parse(answer, nullptr, false);
        if (json.is_discarded() || !json.is_object() || !json.contains("patches")) return patches;
        const auto& member = json.at("patches");
        if (!member.is_object()) return patches;
        for (const auto& [module, answerMember] :
             {std::pair{"Game.Core", "asmCore"}, std::pair{"Game.Main", "asmMain"}}) {
            const auto target = json.find(answerMember);
            const auto digests = member.find(module);
            if (target == json.end() || !target->is_string() || digests == member.end() ||
                !digests->is_array())
                continue;
            // The entry is created even if every listed digest is then passed over; From returns
            // an empty list for it, just as for an unknown module.
            Listed& listed = patches._listed[module];
            listed.Digest = target->get<std::string>();
            for (const auto& digest : *digests)
                if (digest.is_string() && IsDigest(digest.get<std::string>()))
                    listed.From.push_back(digest.get<std::string>());
        }
    } catch (const std::exception&) {
        // Out of memory while reading an optional member: no patches, the packages as always.
        patches._listed.clear();
    }
    return patches;
}

std::string PackagePatches::DownloadName(const std::string& digest, const std::string& from) {
    return digest + ".from_" + from + ".patch";
}

const std::vector<std::string>& PackagePatches::From(const std::string& module,
                                                     const std::string& digest) const noexcept {
    // Static, because From returns a reference that must stay valid after the call.
    static const std::vector<std::string> None;
    const auto found = _listed.find(module);
    return found == _listed.end() || found->second.Digest != digest ? None : found->second.From;
}

std::vector<std::string> PackagePatches::StaleFilesKept(const std::string& module,
                                                        const std::string& digest) const {
    std::vector<std::string> kept;
    for (const std::string& from : From(module, digest)) {
        kept.push_back(module + "_" + from + ".bytes");
        // Uses the same DownloadName as the patch download itself, so the names spared here are
        // those an interrupted patch was kept under.
        for (auto& name : PackageDownload::StaleFilesKept(module, DownloadName(digest, from)))
            kept.push_back(std::move(name));
    }
    return kept;
}

}  // namespace game::launcher
