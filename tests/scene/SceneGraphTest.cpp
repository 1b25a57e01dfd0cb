/*
 * Exercises the scene layer: cloning, component lookups along the object tree, animation curves,
 * events and playables. The SceneGraph tests build their objects in a fresh engine per test and
 * place them through NodeOf, while the SceneTypes test needs no engine.
 */
#include <gtest/gtest.h>

#include "platform/scene/Animation.h"
#include "platform/scene/EngineEvent.h"
#include "platform/scene/SceneGraph.h"
#include "platform/scene/Timeline.h"
#include "tests/engine/TestEngine.h"

namespace {

using namespace platform::scene;

// Carries a value through CloneTo, which adds a new Marker to the target and copies Value into it.
// Plain has no such method, so it shows what a clone leaves behind.
struct Marker : CloneableComponent {
    int Value = 0;
    void CloneTo(GameObject& target) const override { target.AddComponent<Marker>().Value = Value; }
};
struct Plain : Component {};

class SceneGraph : public testing::Test {
protected:
    // Declared before the engine because the engine's options use its path; members are destroyed
    // in reverse, so the engine goes before the folder.
    testing_support::TemporaryFolder _folder;
    platform::engine::Engine _engine{testing_support::VirtualEngineOptions(_folder.Path())};
};

TEST_F(SceneGraph, ACloneCopiesPlacementAndCloneableComponentsOnly) {
    auto& original = _engine.CreateObject("hero");
    original.AddComponent<Marker>().Value = 5;
    original.AddComponent<Plain>();
    NodeOf(original).LocalPosition = {1, 2, 3};
    auto& parent = _engine.CreateObject("parent");
    NodeOf(parent).LocalPosition = {10, 0, 0};

    GameObject& clone = Clone(&original, &parent, true);
    EXPECT_EQ(clone.Name(), "hero (Clone)");
    ASSERT_NE(clone.GetComponent<Marker>(), nullptr);
    EXPECT_EQ(clone.GetComponent<Marker>()->Value, 5);
    EXPECT_EQ(clone.GetComponent<Plain>(), nullptr);
    EXPECT_EQ(NodeOf(clone).Parent(), &parent);
    // Copying the local position alone would put the clone at (11, 2, 3), since the parent stands
    // at x = 10.
    EXPECT_EQ(NodeOf(clone).WorldPosition(), (Float3{1, 2, 3})) << "kept where it was";

    // Cloning through a component makes a new object too and returns that object's own Marker,
    // here with a position given by the caller.
    Marker& markerClone = Clone(original.GetComponent<Marker>(), Float3{7, 7, 7}, Rotation::Identity());
    EXPECT_EQ(NodeOf(markerClone.Object()).LocalPosition, (Float3{7, 7, 7}));
}

TEST_F(SceneGraph, CloningNoneFailsAndCreatesNothing) {
    const std::size_t before = _engine.ObjectCount();
    // The cast gives the null pointer a type, so that the GameObject overload is chosen.
    EXPECT_THROW(Clone(static_cast<const GameObject*>(nullptr)), std::invalid_argument);
    EXPECT_EQ(_engine.ObjectCount(), before);
}

TEST_F(SceneGraph, LookupsWalkParentsAndChildrenAndSkipInactiveObjects) {
    auto& root = _engine.CreateObject("root");
    auto& child = _engine.CreateObject("child");
    auto& grandchild = _engine.CreateObject("grandchild");
    NodeOf(child).SetParent(&root);
    NodeOf(grandchild).SetParent(&child);
    root.AddComponent<Plain>();
    auto& deep = grandchild.AddComponent<Marker>();

    EXPECT_EQ(GetComponentInParent<Plain>(grandchild), root.GetComponent<Plain>());
    EXPECT_EQ(GetComponentInChildren<Marker>(root), &deep);
    // Only the middle object is switched off. The grandchild's own flag is untouched, yet the
    // search from the root no longer reaches its Marker unless inactive objects are asked for.
    NodeOf(child).IsActive = false;
    EXPECT_EQ(GetComponentInChildren<Marker>(root), nullptr);
    EXPECT_EQ(GetComponentsInChildren<Marker>(root, true), std::vector<Marker*>{&deep});
    // The grandchild already descends from root, so this parent would close a cycle.
    EXPECT_THROW(NodeOf(root).SetParent(&grandchild), std::invalid_argument);
}

TEST(SceneTypes, CurvesInterpolateAndEventsCallTheirListenersInOrder) {
    AnimationCurve curve;
    // The keys are added out of time order on purpose: halfway between (0, 0) and (1, 10) the
    // curve gives 5, and past the last key it holds 10.
    curve.AddKey(1, 10);
    curve.AddKey(0, 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 5);
    EXPECT_FLOAT_EQ(curve.Evaluate(2), 10);

    std::vector<int> calls;
    EngineEvent<int> event;
    // Kept in a variable because RemoveListener needs the same callback again. Invoke(1) records 1
    // and then 10; after the removal, Invoke(2) records only 20.
    const auto first = EngineCallback<int>::FromCallable([&calls](int v) { calls.push_back(v); });
    event.AddListener(first);
    event.AddListener(EngineCallback<int>::FromCallable([&calls](int v) { calls.push_back(v * 10); }));
    event.Invoke(1);
    EXPECT_TRUE(event.RemoveListener(first));
    event.Invoke(2);
    EXPECT_EQ(calls, (std::vector<int>{1, 10, 20}));

    // A default-constructed graph is refused. One made by Create counts its playable even though
    // the returned handle is dropped at once.
    EXPECT_THROW(Playable<PlayableBehaviour>::Create(PlayableGraph{}, 0), std::invalid_argument);
    const auto graph = PlayableGraph::Create();
    static_cast<void>(Playable<PlayableBehaviour>::Create(graph, 2));
    EXPECT_EQ(graph.PlayableCount(), 1u);
}

}  // namespace
