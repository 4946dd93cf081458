#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// The marker of the current cognitive cube: which cube it is and whether its test has been
// started and finished. The field screen keeps it across Starts of the same cube.
class CognitiveStubSession {
  public:
    explicit CognitiveStubSession(std::string id) : id_(std::move(id)) {}

    // True for "CQ01" to "CQ10" exactly; false for any other code and for none.
    static bool isCognitiveCube(std::optional<std::string_view> cubeId);

    // The user started the cube's test.
    void start() { running_ = true; }
    void stop() {
        if (running_) {
            done_ = true;
        }
    }

    const std::string& id() const { return id_; }
    bool running() const { return running_; }
    bool done() const { return done_; }

  private:
    std::string id_;
    bool running_ = false;
    bool done_ = false;
};

}  // namespace korvalt
