/*
 * Runs the app frame by frame and holds what a frame works on: scene objects, registered systems,
 * queued messages and settings. Run, RunUntil and RunFrame go through RunFrameSteps, which fixes
 * the order of the phases, and then PaceFrame, which uses up the time left. Other threads hand
 * work in through PostMessage, whose queue is the one member here guarded by a mutex. Destruction
 * is in two steps: Destroy and LoadScene mark objects, and RunDestroys frees them late in the
 * frame, so a running hook never loses its object.
 */
#include "platform/engine/Engine.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/json/SettingsFile.h"

namespace platform::engine {

namespace {
Engine* currentEngine = nullptr;
}

Engine::Engine(EngineOptions options)
    : _options(std::move(options)),
      _resources(*_options.Files, _options.Paths.ResourcesPath),
      _preferences(*_options.Files, _options.Paths.SandboxPath, _log) {
    if (currentEngine) throw std::logic_error("an engine already exists in this process");
    // Added before the file sink, so that the warning of AddFileLog can reach the console.
    if (_options.ConsoleLog) _log.AddSink(std::make_shared<ConsoleSink>());
    if (_options.FileLog && !_options.Paths.SandboxPath.empty()) AddFileLog();
    _scheduler.Install();
    // The handler uses _log, which is declared before _scheduler and is therefore destroyed after
    // it.
    _scheduler.SetUnobservedFailureHandler([this](std::exception_ptr failure) { _log.Exception(failure); });
    LoadSettings();
    // Set after everything that can throw: a failed constructor runs no destructor, so a pointer
    // set earlier would be left dangling.
    currentEngine = this;
    // The first real delta counts from here, not from the clock's epoch.
    _lastFrame = std::chrono::steady_clock::now();
}

// The log file is the sandbox's, where anything may have been planted under its name: one that
// cannot be used costs one warning, and the launch goes on with the console.
void Engine::AddFileLog() {
    const auto path = _options.Paths.SandboxPath / LogFileName;
    try {
        _log.AddSink(std::make_shared<FileSink>(*_options.Files, path, StartMarker()));
    } catch (const std::exception& e) {
        _log.Warning(std::string("the log file cannot be used, the log goes to the console only: ") +
                     e.what());
    }
}

// With the default AppInfo and process 4242: "launch of com.example.game 1.0.0 on linux, process
// 4242".
std::string Engine::StartMarker() const {
    const auto& app = _options.App;
    return "launch of " + app.Identifier + " " + app.Version + " on " + std::string(ToString(app.Platform)) +
           (app.IsEditor ? " (editor)" : "") + ", process " + std::to_string(::getpid());
}

Engine::~Engine() {
    // Objects first: their components' tasks are abandoned while the scheduler still exists.
    for (auto& object : _objects)
        for (auto& component : object->_components) component->OnDestroy();
    // Freed only after every OnDestroy has run, so these hooks can still reach other objects, and
    // Current() still works in them.
    _objects.clear();
    _scheduler.RootScope().AbandonAll();
    _scheduler.Uninstall();
    currentEngine = nullptr;
}

Engine& Engine::Current() {
    if (!currentEngine) throw std::logic_error("no engine is running");
    return *currentEngine;
}

Engine* Engine::CurrentOrNull() noexcept { return currentEngine; }

// Without the resource, _settings stays the empty object it was initialised to, and the override
// alone fills it.
void Engine::LoadSettings() {
    if (_resources.Contains(SettingsResource)) {
        const auto bytes = _resources.ReadBytes(SettingsResource);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        _settings = platform::json::ParseSettingsText(text, _resources.Find(SettingsResource).string());
    }
    if (!_options.SettingsOverride.is_object())
        throw std::runtime_error("the settings override is not a JSON object");
    platform::json::MergeSettings(_settings, _options.SettingsOverride);
}

// The reference stays valid while _objects grows, since the vector moves only the owning pointers.
GameObject& Engine::CreateObject(const std::string& name) {
    _objects.push_back(std::make_unique<GameObject>(*this, name));
    return *_objects.back();
}

// Objects stand in order of creation, so among equal names the oldest unmarked one wins.
GameObject* Engine::FindObject(const std::string& name) const noexcept {
    for (const auto& object : _objects)
        if (!object->_destroyed && object->_name == name) return object.get();
    return nullptr;
}

void Engine::Destroy(GameObject& object) noexcept { object._destroyed = true; }

void Engine::LoadScene(const std::function<void(Engine&)>& build) {
    // Marking comes before the build, so the new objects are spared. Old and new ones coexist
    // until RunDestroys, but FindObject already skips the old.
    for (auto& object : _objects)
        if (!object->_kept) object->_destroyed = true;
    build(*this);
}

void Engine::PostMessage(std::string objectName, std::string methodName, std::string text) {
    std::lock_guard lock(_messagesMutex);
    _messages.push_back(Message{std::move(objectName), std::move(methodName), std::move(text)});
}

void Engine::AddSystem(FramePhase phase, FrameSystem& system) { _systems.emplace_back(phase, &system); }

void Engine::RemoveSystem(FrameSystem& system) noexcept {
    std::erase_if(_systems, [&](const auto& entry) { return entry.second == &system; });
}

void Engine::RunSystems(FramePhase phase) {
    // Copy: a system may register or remove systems while it runs.
    const auto systems = _systems;
    // A registration or removal made during the phase counts from the next RunSystems call on.
    for (const auto& [systemPhase, system] : systems)
        if (systemPhase == phase) system->RunPhase(*this, phase);
}

platform::tasks::FrameDuration Engine::NextDelta() {
    if (_options.Clock == ClockMode::Virtual) return _options.VirtualStep;
    const auto now = std::chrono::steady_clock::now();
    auto delta = std::chrono::duration_cast<platform::tasks::FrameDuration>(now - _lastFrame);
    _lastFrame = now;
    // The excess over the cap is dropped, not carried over, because _lastFrame has already moved
    // to now: a measured 350000 with the default cap gives 100000, and the other 250000 are lost.
    return std::min(delta, _options.MaxDelta);
}

void Engine::RunFrame() { PaceFrame(RunFrameSteps()); }

std::chrono::steady_clock::time_point Engine::RunFrameSteps() {
    // Taken before any work, so that PaceFrame subtracts the whole frame's work from its budget.
    const auto frameStart = std::chrono::steady_clock::now();
    const auto delta = NextDelta();
    ++_frameCount;
    RunSystems(FramePhase::PollInput);
    RunSystems(FramePhase::PumpWeb);
    DeliverMessages();
    _scheduler.RunUpdateStep(delta);
    RunSystems(FramePhase::AdvanceTweens);
    RunFrameHooks();
    RunDestroys();
    RunSystems(FramePhase::Render);
    return frameStart;
}

void Engine::DeliverMessages() {
    std::vector<Message> messages;
    {
        std::lock_guard lock(_messagesMutex);
        // Handlers run without the lock, so they may call PostMessage themselves; such messages
        // land in the emptied queue and wait for the next frame.
        messages.swap(_messages);
    }
    for (const auto& message : messages) {
        GameObject* object = FindObject(message.Object);
        if (!object) {
            _log.Warning("message dropped: no scene object '" + message.Object + "' for '" + message.Method +
                         "'");
            continue;
        }
        bool handled = false;
        for (const auto& component : object->_components) {
            try {
                handled = component->HandleMessage(message.Method, message.Text);
            } catch (...) {
                // A handler that throws still counts as found: no further component is tried and
                // no "no method" warning follows.
                handled = true;
                _log.Exception(std::current_exception());
            }
            if (handled) break;
        }
        if (!handled)
            _log.Warning("message dropped: scene object '" + message.Object + "' has no method '" +
                         message.Method + "'");
    }
}

void Engine::RunFrameHooks() {
    // Index loops: hooks may create objects and add components; those start next frame.
    const std::size_t objectCount = _objects.size();
    for (std::size_t i = 0; i < objectCount; ++i) {
        GameObject* object = _objects[i].get();
        const std::size_t componentCount = object->_components.size();
        // The mark is checked before each component, so once an object is destroyed its remaining
        // hooks are skipped.
        for (std::size_t c = 0; c < componentCount && !object->_destroyed; ++c) {
            Component* component = object->_components[c].get();
            try {
                if (!component->_started) {
                    // Set before the call, so a Start() that throws is not repeated; the next
                    // frame goes on to Update().
                    component->_started = true;
                    component->Start();
                } else {
                    component->Update();
                }
            } catch (...) {
                _log.Exception(std::current_exception());
            }
        }
    }
}

void Engine::RunDestroys() {
    std::vector<std::unique_ptr<GameObject>> doomed;
    for (auto& object : _objects)
        if (object->_destroyed) doomed.push_back(std::move(object));
    // The moved-out entries must go before any OnDestroy runs, because FindObject dereferences
    // every entry.
    std::erase(_objects, nullptr);
    for (auto& object : doomed) {
        for (auto& component : object->_components) {
            try {
                component->OnDestroy();
            } catch (...) {
                _log.Exception(std::current_exception());
            }
        }
    }
    doomed.clear();
}

void Engine::PaceFrame(std::chrono::steady_clock::time_point frameStart) {
    using std::chrono::milliseconds;
    const bool real = _options.Clock == ClockMode::Real;
    milliseconds budget{0};
    if (real) {
        budget = std::chrono::duration_cast<milliseconds>(_options.TargetFrame -
                                                          (std::chrono::steady_clock::now() - frameStart));
    } else if (_scheduler.IsIdleUntil(_scheduler.Now() + _options.VirtualStep)) {
        // Under the virtual clock a frame that has nothing due lets I/O wait for a real moment
        // instead of spinning through frames; a frame with work due runs at once.
        budget = std::chrono::duration_cast<milliseconds>(_options.TargetFrame);
    }
    // A frame that overran its target leaves a negative remainder.
    if (budget.count() < 0) budget = milliseconds(0);
    for (const auto& [phase, system] : _systems) {
        if (system->WantsToWait()) {
            // The first system that wants to wait takes the whole budget in place of the sleep,
            // and is called even when that is zero.
            system->WaitForWork(budget);
            return;
        }
    }
    if (real && budget.count() > 0) std::this_thread::sleep_for(budget);
}

void Engine::RunFrames(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) RunFrame();
}

bool Engine::RunUntil(const std::function<bool()>& done, std::uint64_t maxFrames) {
    for (std::uint64_t i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        RunFrame();
    }
    // Catches a condition that the last frame made true; with `maxFrames` 0 this is the only
    // check.
    return done();
}

int Engine::Run(std::uint64_t maxFrames) {
    // The limit is compared with the engine's total frame count: after 10 earlier frames, Run(15)
    // runs 5 more.
    const auto running = [&] { return !_quitting && (maxFrames == 0 || _frameCount < maxFrames); };
    while (running()) {
        const auto frameStart = RunFrameSteps();
        // Nothing follows the last frame: waiting out its budget would only hold the exit back.
        if (running()) PaceFrame(frameStart);
    }
    return _exitCode;
}

// Only sets flags, so the current frame still finishes its phases; a later call replaces the exit
// code.
void Engine::Quit(int exitCode) noexcept {
    _quitting = true;
    _exitCode = exitCode;
}

}  // namespace platform::engine
