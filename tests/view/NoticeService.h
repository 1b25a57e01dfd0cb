// The app settings' publication notice, read and provided to an engine as the launch's host
// provides it, for as long as this object lives: what LauncherView::Create needs besides the
// engine and its UI toolkit.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "view/LaunchNotice.h"

namespace testing_support {

class NoticeService {
public:
    explicit NoticeService(platform::engine::Engine& engine) : _engine(engine) {
        const auto& settings = engine.Settings();
        const auto section = settings.find("notice");
        _notice = game::view::LaunchNotice::FromSection(section == settings.end() ? nullptr : &*section);
        _engine.ProvideService(&_notice);
    }
    ~NoticeService() { _engine.ProvideService<game::view::LaunchNotice>(nullptr); }
    NoticeService(const NoticeService&) = delete;
    NoticeService& operator=(const NoticeService&) = delete;

private:
    platform::engine::Engine& _engine;
    game::view::LaunchNotice _notice;
};

}  // namespace testing_support
