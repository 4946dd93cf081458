#pragma once

#include <filesystem>
#include <optional>

namespace korvalt {

// The standard folders of the platform.
class Folders {
  public:
    virtual ~Folders() = default;
    virtual std::filesystem::path documents() const = 0;
    // None on a platform without a downloads folder.
    virtual std::optional<std::filesystem::path> downloads() const = 0;
    virtual std::filesystem::path temporary() const = 0;
    virtual std::filesystem::path workingFolder() const = 0;
    // The user's home folder, and pictures folder (none on a platform without one); either may
    // be missing on disk.
    virtual std::filesystem::path home() const = 0;
    virtual std::optional<std::filesystem::path> pictures() const = 0;
};

// A fresh folder tree under the system temporary folder, removed when destroyed.
class TempFolders final : public Folders {
  public:
    explicit TempFolders(bool withDownloads = true);
    ~TempFolders() override;
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;

    std::filesystem::path documents() const override { return root_ / "documents"; }
    std::optional<std::filesystem::path> downloads() const override;
    std::filesystem::path temporary() const override { return root_ / "tmp"; }
    std::filesystem::path workingFolder() const override { return root_ / "work"; }
    std::filesystem::path home() const override { return root_ / "home"; }
    std::optional<std::filesystem::path> pictures() const override { return root_ / "pictures"; }
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    bool withDownloads_;
};

}  // namespace korvalt
