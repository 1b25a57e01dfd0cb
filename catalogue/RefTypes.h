// RefTypes: the component whose operations name the catalogue of generic instantiations that
// the game's code modules find compiled in the host, and the four asynchronous smoke routines.
//
// Nothing creates a RefTypes or calls its private operations: each exists for the code it makes
// the build compile (a container created and enumerated, a delegate read from its cached slot,
// a query operator applied to an empty array, a coroutine builder driven, an engine type
// constructed). Their arguments are zero values and none, so most would fail if they ran; none
// of them catches a failure. The explicit instantiations that game modules link against are
// declared in catalogue/Catalogue.h; these operations use the same instantiations.
//
// The smoke routines (TestAsync, TestAsync2, TestAsync3, Main_1) are public and do run: they
// exercise the pool tasks and their timed delays and write fixed lines to the engine's log
// (info level). TestAsync and Main_1 block the calling thread until their pool work has ended
// and pass its failure on; TestAsync2 and TestAsync3 return at their delay. If a scene held a
// RefTypes, its frame hook would run TestAsync every frame. The delegate holder, where the
// cached delegates live, is made on the first read of a slot and lives until the process ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "catalogue/CatalogueTypes.h"
#include "platform/core/Buffers.h"
#include "platform/engine/Component.h"
#include "platform/pool/PoolTask.h"
#include "platform/tasks/FireAndForget.h"
#include "platform/tasks/Task.h"

namespace game::catalogue {

class RefTypes : public platform::engine::Component {
public:
    class DelegateHolder;
    class TestTable {
    public:
        TestTable() = default;
    };

    RefTypes() = default;

    // Smoke routines.
    static platform::pool::AsyncRoutine TestAsync3();
    static std::int32_t Main_1();
    static platform::pool::PoolTask<> TestAsync2();
    static std::int32_t TestAsync();
    // The line Main_1 starts with.
    static constexpr const char* Greeting = "smoke routines: hello";

    void RefNumerics();
    void RefMessageCodec();
    platform::tasks::Task<> RefFrameTask();

    static platform::tasks::Task<Ref> LoadObjectAsync(std::string assetName);
    static platform::tasks::Task<Bytes> LoadBytesAsync(std::string assetName);

private:
    void RefStringBuilderTypes();
    bool TryFormat(Ref value, std::span<std::uint8_t> destination, std::int32_t& written,
                   platform::core::StandardFormat format);
    template <typename T>
    bool TryFormat(T value, std::span<char16_t> destination, std::int32_t& charsWritten,
                   std::span<const char16_t> format);
    void RefFrameTaskTypes();
    void RefMessageTypes();
    void RefJson();
    void RefArray();
    void RefSystemTypes();
    void RefQueries();
    void Comparison();
    void Funcs();
    void Predicate();
    void EngineCallbacks();
    void Start() override;
    void RefMisc();
    void RefComparers();
    void RefNullable();
    void RefAsyncMethod();
    void RefAsyncFrameTaskMethod();
    platform::tasks::FireAndForget Load();
    platform::tasks::Task<> LoadAsync(std::string name);
    void Update() override;
    void EngineRef();
    void SpriteAtlasRef();
    void WebSocketRef();
    void SkeletonRef();
    void TimelineRef();
};

// The JSON reader's record form of TestTable: an object without members.
void from_json(const nlohmann::json& json, RefTypes::TestTable& table);
void to_json(nlohmann::json& json, const RefTypes::TestTable& table);

}  // namespace game::catalogue
