/*
 * Ties a panel's registration with its Ui to the panel's lifetime.
 */
#include "platform/ui/Panel.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

Panel::Panel(Ui& ui, PanelLayout layout) : _ui(&ui), _layout(std::move(layout)) { _ui->Attach(*this); }

Panel::~Panel() { Detach(); }

bool Panel::IsLive() const noexcept { return _ui != nullptr && !Object().IsDestroyed(); }

void Panel::OnDestroy() { Detach(); }

void Panel::Detach() noexcept {
    // The pointer is cleared first, so OnDestroy followed by the destructor detaches only once.
    if (_ui != nullptr) std::exchange(_ui, nullptr)->Detach(*this);
}

}  // namespace platform::ui
