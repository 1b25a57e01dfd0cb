/*
 * Sets up and takes down the engine and offscreen toolkit that UI tests share.
 */
#include "tests/ui/UiWorld.h"

namespace testing_support {

void CopyAppResources(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy(
        LAUNCHER_APP_RESOURCES, folder,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

UiWorld::UiWorld(const Prepare& prepare, platform::tasks::FrameDuration step) {
    auto options = VirtualEngineOptions(_folder.Path());
    options.VirtualStep = step;
    // Calling an empty std::function would throw, so a world without a prepare step skips it.
    if (prepare) prepare(options.Paths.ResourcesPath);
    _engine = std::make_unique<platform::engine::Engine>(options);
    platform::ui::UiOptions ui;
    ui.Render.Mode = platform::ui::RenderMode::Offscreen;
    _ui = std::make_unique<platform::ui::Ui>(*_engine, ui);
}

UiWorld::~UiWorld() {
    // The toolkit was built on the engine, so it must go first.
    _ui.reset();
    _engine.reset();
}

// Halves round down: a width of 5 gives X + 2.
Point CentreOf(const platform::ui::Element& element) {
    const auto rect = element.PanelRect();
    return Point{rect.X + rect.Width / 2, rect.Y + rect.Height / 2};
}

}  // namespace testing_support
