// GraphicsHolder: the mesh of one UI element and the factories that build it.
//
// A holder belongs to an owner object (or to none, for a holder used on its own) and keeps one
// mesh factory per factory type, made on first request. RectMesh builds a rectangle of the
// given size as two triangles. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/scene/Vectors.h"

namespace platform::scene {

struct Mesh {
    std::vector<Float3> Vertices;
    std::vector<std::int32_t> Triangles;
};

class MeshFactory {
public:
    virtual ~MeshFactory() = default;
    virtual Mesh Build(Float2 size) const = 0;
};

class RectMesh final : public MeshFactory {
public:
    Mesh Build(Float2 size) const override {
        return Mesh{{{0, 0, 0}, {size.X, 0, 0}, {size.X, size.Y, 0}, {0, size.Y, 0}}, {0, 1, 2, 0, 2, 3}};
    }
};

class GraphicsHolder {
public:
    explicit GraphicsHolder(engine::GameObject* owner);
    ~GraphicsHolder();
    GraphicsHolder(const GraphicsHolder&) = delete;
    GraphicsHolder& operator=(const GraphicsHolder&) = delete;
    engine::GameObject* Owner() const noexcept { return _owner; }

    template <typename Factory>
    Factory& GetMeshFactory() {
        auto& slot = _factories[std::type_index(typeid(Factory))];
        if (!slot) slot = std::make_unique<Factory>();
        return static_cast<Factory&>(*slot);
    }

private:
    engine::GameObject* _owner;
    std::unordered_map<std::type_index, std::unique_ptr<MeshFactory>> _factories;
};

}  // namespace platform::scene
