// An engine under the virtual clock with the UI toolkit drawing offscreen, over a temporary app
// folder, for the tests of the toolkit and of the launch screen.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "tests/engine/TestEngine.h"

namespace testing_support {

// Copies the example app's built-in resources (panel, settings, art) into `folder`.
void CopyAppResources(const std::filesystem::path& folder);

class UiWorld {
public:
    using Prepare = std::function<void(const std::filesystem::path& resources)>;

    // `prepare` fills the resources folder before the engine reads its settings.
    explicit UiWorld(const Prepare& prepare = {},
                     platform::tasks::FrameDuration step = std::chrono::milliseconds(10));
    ~UiWorld();

    platform::engine::Engine& Engine() noexcept { return *_engine; }
    platform::ui::Ui& Ui() noexcept { return *_ui; }
    std::filesystem::path Resources() const { return _folder.Path() / "resources"; }
    std::filesystem::path Root() const { return _folder.Path(); }

private:
    TemporaryFolder _folder;
    std::unique_ptr<platform::engine::Engine> _engine;
    std::unique_ptr<platform::ui::Ui> _ui;
};

// The centre of an element in canvas coordinates.
struct Point {
    int X;
    int Y;
};
Point CentreOf(const platform::ui::Element& element);

}  // namespace testing_support
