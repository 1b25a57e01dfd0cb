/*
 * Turns a resource name into a path in one flat folder, then reads that file or hands its bytes to
 * a registered function that builds a scene object. Names are checked and resolved in Find alone,
 * so the methods that take one refuse the same names.
 */
#include "platform/engine/Resources.h"

#include <system_error>

namespace platform::engine {

std::filesystem::path Resources::Find(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        throw ResourceNotFound(name);
    const auto exact = _folder / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(exact, error)) return exact;
    // Returns on its first pass: the first listed match wins, and an empty list falls through to
    // the throw.
    for (const auto& candidate : _files.List(_folder, name + ".*")) return _folder / candidate;
    throw ResourceNotFound(name);
}

bool Resources::Contains(const std::string& name) const {
    try {
        Find(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::uint8_t> Resources::ReadBytes(const std::string& name) const { return _files.ReadAll(Find(name)); }

void Resources::RegisterInstantiator(const std::string& extension, Instantiator instantiator) {
    _instantiators[extension] = std::move(instantiator);
}

GameObject& Resources::Instantiate(Engine& engine, const std::string& name) const {
    const auto path = Find(name);
    // "LauncherPanel.panel.json" without its first 13 characters gives ".panel.json"; an exact
    // match gives an empty extension.
    const std::string extension = path.filename().string().substr(name.size());
    const auto it = _instantiators.find(extension);
    if (it == _instantiators.end())
        throw std::runtime_error("resource '" + name + "' cannot be instantiated (no instantiator for '" + extension + "')");
    return it->second(engine, name, _files.ReadAll(path));
}

}  // namespace platform::engine
