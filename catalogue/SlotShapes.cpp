// The slot table and the catalogue's delegate shapes (instantiations/Delegates.h) must agree:
// every slot's shape is one the host carries, and every carried delegate or engine-callback shape
// is some slot's. The proof module uses the shapes through the slot table, so the second half is
// what lets it stand for the whole list. Nothing here runs.
#include <tuple>
#include <type_traits>

#include "catalogue/DelegateSlots.h"
#include "catalogue/instantiations/Collections.h"
#include "catalogue/instantiations/Delegates.h"

namespace game::catalogue {

namespace {

template <typename... T>
struct Types {};
template <typename Leading, typename... T>
using TypesAfter = Types<T...>;

#define SLOT_SHAPE_DELEGATE(...) , platform::core::Delegate<__VA_ARGS__>
#define SLOT_SHAPE_CALLBACK(...) , platform::scene::EngineCallback<__VA_ARGS__>
#define SLOT_SHAPE_COMPARISON(T) , platform::core::Comparison<T>
using ListedShapes = TypesAfter<void CATALOGUE_DELEGATE_SHAPES(SLOT_SHAPE_DELEGATE)
                                    CATALOGUE_ENGINE_CALLBACK_SHAPES(SLOT_SHAPE_CALLBACK)>;
using ComparerShapes = TypesAfter<void CATALOGUE_COMPARISON_COMPARERS(SLOT_SHAPE_COMPARISON)>;

template <typename Tuple>
struct ShapesOf;
template <typename... S>
struct ShapesOf<std::tuple<S...>> {
    using Type = Types<typename S::Delegate...>;
};
using SlotShapes = ShapesOf<DelegateSlots>::Type;

template <typename... A, typename... B>
constexpr Types<A..., B...> Join(Types<A...>, Types<B...>) {
    return {};
}

template <typename T, typename... L>
constexpr bool IsIn(Types<L...>) {
    return (std::is_same_v<T, L> || ...);
}

template <typename... T, typename Set>
constexpr bool AllIn(Types<T...>, Set set) {
    return (IsIn<T>(set) && ...);
}

static_assert(AllIn(SlotShapes{}, Join(ListedShapes{}, ComparerShapes{})),
              "a slot's shape that the catalogue does not carry");
static_assert(AllIn(ListedShapes{}, SlotShapes{}), "a listed delegate shape that no slot has");

}  // namespace

}  // namespace game::catalogue
