// The engine entries of the catalogue: the scene-object operations for the root types, the
// engine callbacks and the engine event, the playable and the mesh-factory lookup. Carried by
// the engine's core module (Engine.Core).
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "catalogue/instantiations/Delegates.h"
#include "catalogue/instantiations/StandardLibrary.h"
#include "platform/scene/EngineEvent.h"
#include "platform/scene/Graphics.h"
#include "platform/scene/SceneGraph.h"
#include "platform/scene/Timeline.h"

// Names the scene and engine templates that one module instantiates for the others.
// CATALOGUE_ENGINE() starts with the clone overloads and component lookups of the root types, then
// goes through the callback shapes, the event, the playable and reference types, and ends with the
// mesh lookup. CATALOGUE_EXPLICIT has to be defined before the macro is expanded. The expansion
// belongs at global scope, because it names templates of both std and platform.
#define CATALOGUE_NS ::game::catalogue
// Has no leading ::, because it often follows a return type. In `std::vector<T*>
// ::platform::scene::...` the colons would bind to the vector and look for a member named
// platform.
#define CATALOGUE_S platform::scene
#define CATALOGUE_OBJECT platform::engine::GameObject
#define CATALOGUE_COMPONENT platform::engine::Component

// The noexcept marks have to agree with the templates: an explicit instantiation may omit
// noexcept, but one that is written must match.
#define CATALOGUE_LOOKUPS(T)                                                                      \
    CATALOGUE_EXPLICIT T* CATALOGUE_S::GetComponent<T>(const CATALOGUE_OBJECT&) noexcept;         \
    CATALOGUE_EXPLICIT T* CATALOGUE_S::GetComponentInParent<T>(const CATALOGUE_OBJECT&) noexcept; \
    CATALOGUE_EXPLICIT T* CATALOGUE_S::GetComponentInChildren<T>(const CATALOGUE_OBJECT&);        \
    CATALOGUE_EXPLICIT std::vector<T*> CATALOGUE_S::GetComponentsInChildren<T>(const CATALOGUE_OBJECT&, bool);

// The parameter lists tell the five overloads apart, so each must match a Clone template exactly
// once T is filled in. The timeline director gets just the one-argument form.
#define CATALOGUE_CLONES(T)                                                                            \
    CATALOGUE_EXPLICIT T& CATALOGUE_S::Clone<T>(const T*);                                             \
    CATALOGUE_EXPLICIT T& CATALOGUE_S::Clone<T>(const T*, CATALOGUE_OBJECT*);                          \
    CATALOGUE_EXPLICIT T& CATALOGUE_S::Clone<T>(const T*, CATALOGUE_OBJECT*, bool);                    \
    CATALOGUE_EXPLICIT T& CATALOGUE_S::Clone<T>(const T*, CATALOGUE_S::Float3, CATALOGUE_S::Rotation); \
    CATALOGUE_EXPLICIT T& CATALOGUE_S::Clone<T>(const T*, CATALOGUE_S::Float3, CATALOGUE_S::Rotation,  \
                                                CATALOGUE_OBJECT*);

// GetComponent occurs twice for the component root: CATALOGUE_LOOKUPS names the free function of
// platform::scene, the later line the game object's member template. Vectors and Ref types need
// entries of their own, since instantiating a function does not explicitly instantiate its return
// type.
#define CATALOGUE_ENGINE()                                                                               \
    CATALOGUE_CLONES(CATALOGUE_OBJECT)                                                                   \
    CATALOGUE_EXPLICIT CATALOGUE_S::TimelineDirector& CATALOGUE_S::Clone<CATALOGUE_S::TimelineDirector>( \
        const CATALOGUE_S::TimelineDirector*);                                                           \
    CATALOGUE_LOOKUPS(CATALOGUE_COMPONENT)                                                               \
    CATALOGUE_VECTOR(CATALOGUE_COMPONENT*)                                                               \
    CATALOGUE_EXPLICIT CATALOGUE_COMPONENT& CATALOGUE_OBJECT::AddComponent<CATALOGUE_COMPONENT>();       \
    CATALOGUE_EXPLICIT CATALOGUE_COMPONENT* CATALOGUE_OBJECT::GetComponent<CATALOGUE_COMPONENT>()        \
        const noexcept;                                                                                  \
    CATALOGUE_EXPLICIT platform::core::Ref<CATALOGUE_S::DataAsset>                                       \
    CATALOGUE_S::CreateDataAsset<CATALOGUE_S::DataAsset>();                                              \
    CATALOGUE_EXPLICIT class platform::core::Ref<CATALOGUE_S::DataAsset>;                                \
    CATALOGUE_ENGINE_CALLBACK_SHAPES(CATALOGUE_ENGINE_CALLBACK_ENTRY)                                    \
    CATALOGUE_ENGINE_ONLY_DELEGATE_SHAPES(CATALOGUE_DELEGATE_ENTRY)                                      \
    CATALOGUE_EXPLICIT class CATALOGUE_S::EngineEvent<CATALOGUE_NS::Ref, std::int32_t, std::int32_t>;    \
    CATALOGUE_VECTOR(CATALOGUE_NS::EventCallback)                                                        \
    CATALOGUE_EXPLICIT class CATALOGUE_S::Playable<CATALOGUE_S::PlayableBehaviour>;                      \
    CATALOGUE_EXPLICIT class std::shared_ptr<CATALOGUE_S::PlayableGraph::State>;                         \
    CATALOGUE_EXPLICIT class platform::core::Ref<CATALOGUE_S::PlayableBehaviour>;                        \
    CATALOGUE_EXPLICIT CATALOGUE_S::RectMesh&                                                            \
    CATALOGUE_S::GraphicsHolder::GetMeshFactory<CATALOGUE_S::RectMesh>();
