#include "catalogue/DelegateHolder.h"

#include "platform/pool/PoolTask.h"

namespace game::catalogue {

RefTypes::DelegateHolder& RefTypes::DelegateHolder::Instance() {
    static const platform::core::Ref<DelegateHolder> instance(new DelegateHolder());
    return *instance;
}

// Main_1's function: awaits TestAsync2, then ends.
platform::pool::PoolTask<> RefTypes::DelegateHolder::Main1Function() { co_await RefTypes::TestAsync2(); }

// TestAsync's functions: await 10 ms, then end (the second with 100).
platform::pool::PoolTask<> RefTypes::DelegateHolder::TestAsyncFunction() {
    co_await platform::pool::PoolDelay(10);
}

platform::pool::PoolTask<std::int32_t> RefTypes::DelegateHolder::TestAsyncValueFunction() {
    co_await platform::pool::PoolDelay(10);
    co_return 100;
}

}  // namespace game::catalogue
