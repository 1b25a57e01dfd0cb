// Panel: the scene component that holds one instantiated panel's element tree.
//
// Made by the toolkit when a panel resource is instantiated (Ui::Instantiate, or the engine's
// Resources::Instantiate for a "*.panel.json" resource). The panel owns its root component and
// with it every element; the elements live exactly as long as the scene object. While the
// object lives, the toolkit draws the panel, moves its tweens and routes clicks into it; from
// the frame the object is destroyed in, it does none of these.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/ui/Component.h"
#include "platform/ui/PanelResource.h"

namespace platform::ui {

class Ui;

class Panel : public platform::engine::Component {
public:
    Panel(Ui& ui, PanelLayout layout);
    ~Panel() override;

    platform::ui::Component& Root() const noexcept { return *_layout.Root; }
    int Width() const noexcept { return _layout.Width; }
    int Height() const noexcept { return _layout.Height; }
    int Order() const noexcept { return _layout.Order; }
    // False once the scene object is marked destroyed (it is freed at the end of that frame).
    bool IsLive() const noexcept;

    void OnDestroy() override;

private:
    friend class Ui;
    void Detach() noexcept;

    Ui* _ui;
    PanelLayout _layout;
};

}  // namespace platform::ui
