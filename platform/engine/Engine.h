// Engine: the frame loop, the clock, the scene and the services the app's code runs on.
//
// One engine exists per process, made by the player (or a test) on the main thread, and is the
// current engine (Engine::Current()) for its lifetime. One frame runs these phases in order:
// poll input and window events; pump web requests; deliver messages queued from the Java side;
// the update step (elapsed delays, yields, next-frame waits and posted completions resume);
// advance tweens; components' start and frame hooks; deferred destroys; render.
//
// The clock is real (the steady clock's delta per frame, capped) or virtual (a fixed step per
// frame, frames run as fast as the work allows). Tests use the virtual clock, so waits in frame
// time are exact and take no wall time.
//
// Everything here is main-thread only, except PostMessage and the log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/engine/AppInfo.h"
#include "platform/engine/FileSystem.h"
#include "platform/engine/FrameSystem.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Preferences.h"
#include "platform/engine/Resources.h"
#include "platform/tasks/FrameScheduler.h"

namespace platform::engine {

enum class ClockMode { Real, Virtual };

struct EngineOptions {
    AppInfo App;
    AppPaths Paths;
    ClockMode Clock = ClockMode::Real;
    // The frame time one frame adds under the virtual clock.
    platform::tasks::FrameDuration VirtualStep{16667};
    // The real clock's frame pacing and its cap on one frame's delta (after a stall).
    platform::tasks::FrameDuration TargetFrame{16667};
    platform::tasks::FrameDuration MaxDelta{100000};
    FileSystem* Files = &RealFileSystem();
    bool ConsoleLog = true;
    // Also write the log to "log.txt" in the sandbox folder (when there is one), each line after
    // its time, and each engine's lines after a marker line naming the app, its version, the
    // platform and the process. The file is opened through Files as a cache file is (a symbolic
    // link or a FIFO under its name is refused); one that cannot be used costs one warning.
    bool FileLog = true;
    // Laid over the settings resource member by member (a JSON object; see MergeSettings).
    nlohmann::json SettingsOverride = nlohmann::json::object();
};

class Engine {
public:
    static constexpr const char* SettingsResource = "settings";
    static constexpr const char* LogFileName = "log.txt";

    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process. Throws std::logic_error when there is none.
    static Engine& Current();
    static Engine* CurrentOrNull() noexcept;

    const AppInfo& App() const noexcept { return _options.App; }
    const AppPaths& Paths() const noexcept { return _options.Paths; }
    FileSystem& Files() const noexcept { return *_options.Files; }
    Log& GetLog() noexcept { return _log; }
    Resources& GetResources() noexcept { return _resources; }
    Preferences& GetPreferences() noexcept { return _preferences; }
    platform::tasks::FrameScheduler& Scheduler() noexcept { return _scheduler; }
    // The app's settings: the JSON object of the built-in resource "settings", or an empty object.
    const nlohmann::json& Settings() const noexcept { return _settings; }

    // Services of the platform layer that the player makes (the web client, the code loader, the
    // Java bridge), found by their type. The engine does not own them; they must outlive it or be
    // withdrawn with ProvideService(nullptr).
    template <typename T>
    void ProvideService(T* service) {
        if (service)
            _services[typeid(T)] = service;
        else
            _services.erase(typeid(T));
    }
    // Throws std::logic_error naming the type when the player provided none.
    template <typename T>
    T& GetService() const {
        const auto it = _services.find(typeid(T));
        if (it == _services.end())
            throw std::logic_error(std::string("no service of type ") + typeid(T).name());
        return *static_cast<T*>(it->second);
    }
    template <typename T>
    T* FindService() const noexcept {
        const auto it = _services.find(typeid(T));
        return it == _services.end() ? nullptr : static_cast<T*>(it->second);
    }

    // Scene.
    GameObject& CreateObject(const std::string& name);
    // The first live object with that name, or null.
    GameObject* FindObject(const std::string& name) const noexcept;
    // Marks the object; its components' OnDestroy run and it is freed at the end of this frame.
    void Destroy(GameObject& object) noexcept;
    // Destroys every object not kept across scene loads (at the end of this frame), then builds
    // the new scene with `build`.
    void LoadScene(const std::function<void(Engine&)>& build);
    std::size_t ObjectCount() const noexcept { return _objects.size(); }

    // Queues a message for a component method of a named scene object; delivered on the next
    // frame's message phase. Safe from any thread. An unknown object or method is dropped there
    // with a warning.
    void PostMessage(std::string objectName, std::string methodName, std::string text);

    void AddSystem(FramePhase phase, FrameSystem& system);
    void RemoveSystem(FrameSystem& system) noexcept;

    // Frame loop.
    void RunFrame();
    void RunFrames(std::uint64_t count);
    // Runs frames until `done` holds (checked before each frame) or `maxFrames` frames ran.
    // Returns whether `done` held.
    bool RunUntil(const std::function<bool()>& done, std::uint64_t maxFrames);
    // Runs frames until Quit() (or `maxFrames`, 0 for no limit); returns the exit code. The last
    // frame (the one that quit, or the `maxFrames`th) is not paced: the call returns right after it.
    int Run(std::uint64_t maxFrames = 0);
    void Quit(int exitCode) noexcept;
    bool IsQuitting() const noexcept { return _quitting; }
    std::uint64_t FrameCount() const noexcept { return _frameCount; }
    platform::tasks::FrameDuration Time() const noexcept { return _scheduler.Now(); }

private:
    struct Message {
        std::string Object;
        std::string Method;
        std::string Text;
    };

    platform::tasks::FrameDuration NextDelta();
    void RunSystems(FramePhase phase);
    void DeliverMessages();
    void RunFrameHooks();
    void RunDestroys();
    void PaceFrame(std::chrono::steady_clock::time_point frameStart);
    // One frame's phases without its pacing; returns when the frame started.
    std::chrono::steady_clock::time_point RunFrameSteps();
    void LoadSettings();
    std::string StartMarker() const;
    void AddFileLog();

    EngineOptions _options;
    Log _log;
    platform::tasks::FrameScheduler _scheduler;
    Resources _resources;
    nlohmann::json _settings = nlohmann::json::object();
    Preferences _preferences;
    std::unordered_map<std::type_index, void*> _services;
    std::vector<std::unique_ptr<GameObject>> _objects;
    std::vector<std::pair<FramePhase, FrameSystem*>> _systems;
    std::mutex _messagesMutex;
    std::vector<Message> _messages;
    std::chrono::steady_clock::time_point _lastFrame;
    std::uint64_t _frameCount = 0;
    bool _quitting = false;
    int _exitCode = 0;
};

}  // namespace platform::engine
