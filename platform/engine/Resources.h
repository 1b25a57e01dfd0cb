// Resources: the app's built-in resources, by name.
//
// A resource named N is the file N in the resources folder, or the one file whose name is N
// followed by an extension ("LauncherPanel" -> "LauncherPanel.panel.json"). ReadBytes returns a
// copy the caller owns and releases; Instantiate makes a scene object from a resource through the
// instantiator registered for its extension (the UI toolkit registers panels).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/FileSystem.h"

namespace platform::engine {

class Engine;
class GameObject;

class ResourceNotFound : public std::runtime_error {
public:
    explicit ResourceNotFound(const std::string& name) : std::runtime_error("resource not found: " + name) {}
};

class Resources {
public:
    using Instantiator =
        std::function<GameObject&(Engine& engine, const std::string& name, const std::vector<std::uint8_t>& bytes)>;

    Resources(FileSystem& files, std::filesystem::path folder) : _files(files), _folder(std::move(folder)) {}

    // The file behind `name`. Throws ResourceNotFound.
    std::filesystem::path Find(const std::string& name) const;
    bool Contains(const std::string& name) const;
    // The resource's bytes. Throws ResourceNotFound, or FileSystemError when unreadable.
    std::vector<std::uint8_t> ReadBytes(const std::string& name) const;

    // `extension` is the part of the file name after the resource name, e.g. ".panel.json".
    void RegisterInstantiator(const std::string& extension, Instantiator instantiator);
    // Makes a new scene object from the resource. Throws ResourceNotFound, or std::runtime_error
    // when no instantiator takes its extension, or what the instantiator throws.
    GameObject& Instantiate(Engine& engine, const std::string& name) const;

private:
    FileSystem& _files;
    std::filesystem::path _folder;
    std::map<std::string, Instantiator> _instantiators;
};

}  // namespace platform::engine
