#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvalt {

// How a share ended. `failed` carries the message to show, and the system's error number of a
// copy the disk refused (0 otherwise), so that a screen can say the cause in its own language.
struct ShareOutcome {
    enum class Status { shared, cancelled, failed };
    Status status = Status::cancelled;
    std::string message;
    int code = 0;
};

// Hands a file with a short text to the platform's share sheet. On the desktop that is a "Save a
// copy as…" dialog, and the copy is shared once the disk has it. Returns at once; `done` runs
// exactly once, later, on the caller's thread.
class Share {
  public:
    virtual ~Share() = default;
    virtual void shareFile(std::filesystem::path file, std::string text,
                           std::function<void(ShareOutcome)> done) = 0;
};

// Records every share and answers each with the outcome set beforehand (shared by default), at
// once.
class FakeShare final : public Share {
  public:
    struct Shared {
        std::filesystem::path file;
        std::string text;
    };
    void shareFile(std::filesystem::path file, std::string text,
                   std::function<void(ShareOutcome)> done) override;
    void setOutcome(ShareOutcome outcome) { outcome_ = std::move(outcome); }
    const std::vector<Shared>& shares() const { return shares_; }

  private:
    ShareOutcome outcome_{ShareOutcome::Status::shared, {}};
    std::vector<Shared> shares_;
};

}  // namespace korvalt
