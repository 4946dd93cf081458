#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvalt {

// The data files shipped with the program, by name ("assets/scenarios/cubes.json").
class AssetSource {
  public:
    virtual ~AssetSource() = default;
    // The file's bytes; none when there is no such asset.
    virtual std::optional<std::string> read(std::string_view name) const = 0;
};

class MemoryAssetSource final : public AssetSource {
  public:
    std::optional<std::string> read(std::string_view name) const override {
        const auto it = files_.find(name);
        return it == files_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void put(std::string name, std::string bytes) {
        files_.insert_or_assign(std::move(name), std::move(bytes));
    }

  private:
    std::map<std::string, std::string, std::less<>> files_;
};

// Assets read from a folder. Names are relative paths inside it; a name that is absolute or
// climbs out with ".." reads as missing.
class FolderAssetSource final : public AssetSource {
  public:
    explicit FolderAssetSource(std::filesystem::path root) : root_(std::move(root)) {}
    std::optional<std::string> read(std::string_view name) const override;
    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
};

}  // namespace korvalt
