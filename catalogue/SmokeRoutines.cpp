/*
 * Exercises the pool's tasks and coroutines and writes progress lines to the engine log. TestAsync
 * and Main_1 hand cached delegates from the shared DelegateHolder to the pool and block until they
 * finish, while TestAsync2 and TestAsync3 wait at a delay by co_await instead.
 */
#include <string>

#include "catalogue/DelegateHolder.h"
#include "platform/engine/Engine.h"
#include "platform/pool/PoolTask.h"

namespace game::catalogue {

namespace {

void Write(std::string_view line) { platform::engine::Engine::Current().GetLog().Info(line); }

template <SlotId Id>
const auto& SmokeSlot() {
    return RefTypes::DelegateHolder::Instance().Slot<Id>();
}

}  // namespace

std::int32_t RefTypes::TestAsync() {
    platform::pool::RunOnPool<void>(SmokeSlot<SlotId::SmokeTestAsync>()).Wait();
    const std::int32_t value =
        platform::pool::RunOnPool<std::int32_t>(SmokeSlot<SlotId::SmokeTestAsyncValue>()).Result();
    Write(std::to_string(value));
    return 0;
}

platform::pool::PoolTask<> RefTypes::TestAsync2() {
    Write("async task 1");
    co_await platform::pool::PoolDelay(3000);
    Write("async task 2");
}

platform::pool::AsyncRoutine RefTypes::TestAsync3() {
    Write("async task 1");
    co_await platform::pool::PoolDelay(10);
    Write("async task 2");
}

std::int32_t RefTypes::Main_1() {
    Write(Greeting);
    platform::pool::RunOnPool<void>(SmokeSlot<SlotId::SmokeMain1>()).Wait();
    Write("async task end");
    Write("async task end2");
    return 0;
}

// Holds the caller on each call until both pool delegates have run, one after the other.
void RefTypes::Update() { TestAsync(); }

}  // namespace game::catalogue
