// The one engine of a bridge test executable. The bridge is a process-wide singleton whose
// callback object lives in the engine current at its first use, so one virtual-clock engine
// serves every test of the executable; messages from Java are routed to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/java/JavaMessages.h"
#include "tests/engine/TestEngine.h"

namespace tests::bridge {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        _folder = std::make_unique<testing_support::TemporaryFolder>();
        _engine = std::make_unique<platform::engine::Engine>(
            testing_support::VirtualEngineOptions(_folder->Path()));
        _route = std::make_unique<platform::java::MessageRoute>(
            [engine = _engine.get()](std::string object, std::string method, std::string text) {
                engine->PostMessage(std::move(object), std::move(method), std::move(text));
            });
    }
    void TearDown() override {
        _route.reset();
        _engine.reset();
        _folder.reset();
    }
    platform::engine::Engine& Engine() { return *_engine; }

private:
    std::unique_ptr<testing_support::TemporaryFolder> _folder;
    std::unique_ptr<platform::engine::Engine> _engine;
    std::unique_ptr<platform::java::MessageRoute> _route;
};

inline EngineEnvironment* const Engines =
    static_cast<EngineEnvironment*>(::testing::AddGlobalTestEnvironment(new EngineEnvironment));

inline platform::engine::Engine& TheEngine() { return Engines->Engine(); }

}  // namespace tests::bridge
