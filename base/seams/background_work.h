#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvalt {

// The run-wide owner of work that must outlive the screen that started it (an upload-queue flush
// after the field screen closed). A piece of work gets a `done` function to call once when it
// has finished; until then whatever its function captured is kept alive here. Closing the
// window waits for all of it.
class BackgroundWork {
  public:
    using Done = std::function<void()>;

    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work` at once with its `done`. Calling `done` again, or after this owner is gone,
    // does nothing.
    void start(std::string name, std::function<void(Done done)> work);

    std::size_t running() const;
    // Names of the work still running, oldest first (for the log of a slow exit).
    std::vector<std::string> runningNames() const;
    // Calls `then` once nothing is running: at once when that is already so.
    void whenIdle(std::function<void()> then);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace korvalt
