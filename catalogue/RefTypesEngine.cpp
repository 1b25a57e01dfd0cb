// RefTypes' engine entries: scene-object operations, engine callbacks and the engine event, the
// kept component and asset types, the timeline, the skeletal-animation types and the web-socket
// client.
#include <span>
#include <string_view>

#include "catalogue/Catalogue.h"
#include "catalogue/RefTypesSupport.h"
#include "platform/scene/Animation.h"
#include "platform/scene/EngineEvent.h"
#include "platform/scene/Renderers.h"
#include "platform/scene/SceneGraph.h"
#include "platform/scene/Timeline.h"
#include "platform/skeleton/Skeleton.h"
#include "platform/websocket/WebSocketClient.h"

namespace game::catalogue {

namespace scene = platform::scene;
using platform::engine::Component;
using platform::engine::GameObject;

namespace {
// Takes the object by reference and leaves it unchanged, so Start can run the same lookups before
// and after it adds a component. The last two calls differ only in the bool argument.
void LookUp(const GameObject& object) {
    static_cast<void>(scene::GetComponent<Component>(object));
    static_cast<void>(scene::GetComponentInParent<Component>(object));
    static_cast<void>(scene::GetComponentInChildren<Component>(object));
    static_cast<void>(scene::GetComponentsInChildren<Component>(object));
    static_cast<void>(scene::GetComponentsInChildren<Component>(object, true));
}
}  // namespace

// Reads slots 173 to 190, then constructs an event with three argument types. The event is const,
// with no handler added and nothing raised.
void RefTypes::EngineCallbacks() {
    ReadGroup<SlotGroup::EngineCallbacks>();
    const scene::EngineEvent<Ref, std::int32_t, std::int32_t> event;
    static_cast<void>(event);
}

void RefTypes::Start() {
    // The null pointers have declared types because Clone works out what it clones from its
    // argument; a bare nullptr would give it no type to deduce. The five calls cover the forms
    // with and without a parent, a placement and the bool.
    const GameObject* none = nullptr;
    GameObject* noParent = nullptr;
    static_cast<void>(scene::Clone(none));
    static_cast<void>(scene::Clone(none, noParent));
    static_cast<void>(scene::Clone(none, noParent, false));
    static_cast<void>(scene::Clone(none, scene::Float3{}, scene::Rotation{}));
    static_cast<void>(scene::Clone(none, scene::Float3{}, scene::Rotation{}, noParent));
    LookUp(Object());
    Object().AddComponent<Component>();
    LookUp(Object());
    static_cast<void>(scene::CreateDataAsset<scene::DataAsset>());
}

// Each type is used only by constructing it. A const object without an initialiser compiles only
// if its class has a default constructor of its own or gives its members default values, so a type
// added here must meet that too.
void RefTypes::EngineRef() {
    const scene::Animator animator;
    const scene::AnimationClip clip;
    const scene::AnimationCurve curve;
    const scene::AnimationEvent animationEvent;
    const scene::ParticleSystem particles;
    const scene::TrailRenderer trail;
    const scene::SpriteRenderer sprite;
    const scene::SpriteMask mask;
    const scene::SpriteShapeRenderer shape;
    const scene::MeshRenderer meshRenderer;
    const scene::MeshFilter meshFilter;
    const scene::SkinnedMeshRenderer skinned;
}

void RefTypes::SpriteAtlasRef() { const scene::SpriteAtlas atlas; }

void RefTypes::WebSocketRef() {
    platform::websocket::WebSocketClient client("");
    auto& holder = Holder();
    // The four handlers are added before Connect, so an event raised while connecting already
    // finds them. They take up slots 199 to 202, the end of the holder's layout.
    client.Opened.Add(holder.Slot<SlotId::WebSocketOpened>());
    client.Closed.Add(holder.Slot<SlotId::WebSocketClosed>());
    client.MessageReceived.Add(holder.Slot<SlotId::WebSocketMessageReceived>());
    client.ErrorOccurred.Add(holder.Slot<SlotId::WebSocketErrorOccurred>());
    client.Connect();
    // The argument types choose between the two forms of Send: a span of bytes here and a string
    // view for text below.
    client.Send(std::span<const std::uint8_t>(platform::core::EmptyArray<std::uint8_t>()));
    client.Send(std::string_view(""));
    client.Close();
}

void RefTypes::SkeletonRef() {
    const platform::skeleton::SkeletonAnimation animation;
    const platform::skeleton::PointAttachment point("");
    const platform::skeleton::RegionAttachment region("");
}

void RefTypes::TimelineRef() {
    // Typed as a director so that Clone is compiled for this type as well as for the GameObject
    // that Start uses.
    const scene::TimelineDirector* none = nullptr;
    static_cast<void>(scene::Clone(none));
    static_cast<void>(scene::Playable<scene::PlayableBehaviour>::Create(scene::PlayableGraph{}, 0));
    const scene::ActivationTrack activation;
    const scene::AnimationTrack animationTrack;
    const scene::AudioTrack audio;
    const scene::ControlTrack control;
    const scene::SignalTrack signal;
    const scene::PlayableTrack playable;
    const platform::skeleton::AnimationStateTrack skeletonTrack;
}

}  // namespace game::catalogue
