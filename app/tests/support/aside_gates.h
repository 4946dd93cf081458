#pragma once

// Gates a window test holds work aside at while it looks at the window meanwhile: a WorkGate at
// the start of each covered work (FieldScreen::setAsideGate, ScenarioHubScreen::setAsideGate), a
// WriteGate at the first step of a file's write off the window's thread.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/atomic_file_writer.h"

namespace korvalt::test_gates {

// Holds each work that reaches it until the test lets it go, one at a time or all at once;
// whatever is still held goes on when the gate goes.
class WorkGate {
  public:
    std::function<void()> hook() {
        return [state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->arrived;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open || state->permits > 0; });
            if (!state->open) {
                --state->permits;
            }
        };
    }
    ~WorkGate() { open(); }

    int arrived() const {
        std::lock_guard lock(state_->mutex);
        return state_->arrived;
    }
    void letOneGo() {
        {
            std::lock_guard lock(state_->mutex);
            ++state_->permits;
        }
        state_->changed.notify_all();
    }
    void open() {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        int permits = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Holds every write off the window's thread of a file whose name holds `part`, at its first
// step, until released (or for a minute at most, so that a failing test does not hang). Armed
// from the window's thread; the atomic writers' step hook is the gate's until disarmed.
struct WriteGate {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline std::string part;
    static inline bool held = false;
    static inline bool open = true;
    static inline std::thread::id windowThread;

    static void arm(std::string filePart) {
        {
            std::lock_guard lock(mutex);
            part = std::move(filePart);
            held = false;
            open = false;
            windowThread = std::this_thread::get_id();
        }
        setAtomicWriteStepHook(&WriteGate::hook);
    }
    static void hook(AtomicWriteStep step, const std::filesystem::path& target) {
        if (step != AtomicWriteStep::created || std::this_thread::get_id() == windowThread) {
            return;
        }
        std::unique_lock lock(mutex);
        if (open || target.filename().string().find(part) == std::string::npos) {
            return;
        }
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(60), [] { return open; });
    }
    static bool isHeld() {
        std::lock_guard lock(mutex);
        return held;
    }
    static void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Releases what is held and gives the step hook back.
    static void disarm() {
        release();
        setAtomicWriteStepHook(nullptr);
    }
};

}  // namespace korvalt::test_gates
