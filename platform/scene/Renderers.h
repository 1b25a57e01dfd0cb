// The drawing components of a scene object and the sprite atlas they draw from.
//
// These carry what the game's code sets on them (sprites, colours, meshes, particle and trail
// settings); the launcher itself draws nothing with them. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/engine/Component.h"
#include "platform/scene/Vectors.h"

namespace platform::scene {

struct Color {
    float R = 1, G = 1, B = 1, A = 1;
};

class Renderer : public engine::Component {
public:
    bool Enabled = true;
    std::int32_t SortingOrder = 0;
};

class SpriteRenderer : public Renderer {
public:
    std::string Sprite;
    Color Tint;
};
class SpriteMask : public Renderer {
public:
    std::string Sprite;
};
class SpriteShapeRenderer : public Renderer {
public:
    std::vector<Float2> Outline;
};
class MeshFilter : public engine::Component {
public:
    std::vector<Float3> Vertices;
    std::vector<std::int32_t> Triangles;
};
class MeshRenderer : public Renderer {
public:
    std::string Material;
};
class SkinnedMeshRenderer : public MeshRenderer {
public:
    std::vector<std::string> Bones;
};
class TrailRenderer : public Renderer {
public:
    float Time = 5;
    float Width = 1;
};
class ParticleSystem : public engine::Component {
public:
    void Play() noexcept { _playing = true; }
    void Stop() noexcept { _playing = false; }
    bool IsPlaying() const noexcept { return _playing; }
    std::int32_t MaxParticles = 1000;

private:
    bool _playing = false;
};

// Named sprites packed into one texture: the name of each sprite and its rectangle there.
class SpriteAtlas : public core::Object {
public:
    struct Rect {
        float X = 0, Y = 0, Width = 0, Height = 0;
    };
    void Add(const std::string& sprite, Rect rect) { _sprites[sprite] = rect; }
    // The sprite's rectangle; returns false when the atlas has no such sprite.
    bool Find(const std::string& sprite, Rect& rect) const;
    std::size_t Count() const noexcept { return _sprites.size(); }

private:
    std::map<std::string, Rect> _sprites;
};

inline bool SpriteAtlas::Find(const std::string& sprite, Rect& rect) const {
    const auto found = _sprites.find(sprite);
    if (found == _sprites.end()) return false;
    rect = found->second;
    return true;
}

}  // namespace platform::scene
