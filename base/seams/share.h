#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvalt {

// How a share ended. `failed` carries the message to show.
struct ShareOutcome {
    enum class Status { shared, cancelled, failed };
    Status status = Status::cancelled;
    std::string message;
};

// Hands a file with a short text to the platform's share sheet. On the desktop that is a "Save a
// copy as…" dialog. Returns at once; `done` runs exactly once, later.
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
