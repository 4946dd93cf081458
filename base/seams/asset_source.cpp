#include "base/seams/asset_source.h"

#include "base/atomic_file_writer.h"
#include "base/errors.h"

namespace korvalt {

std::string readRequiredAsset(const AssetSource& assets, std::string_view name) {
    auto bytes = assets.read(name);
    if (!bytes) {
        throw IoError("Missing asset: " + std::string(name));
    }
    return std::move(*bytes);
}

std::optional<std::string> MemoryAssetSource::read(std::string_view name) const {
    ++totalReads_;
    const auto counted = reads_.find(name);
    if (counted == reads_.end()) {
        reads_.emplace(std::string(name), 1);
    } else {
        ++counted->second;
    }
    const auto it = files_.find(name);
    return it == files_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void MemoryAssetSource::remove(std::string_view name) {
    const auto it = files_.find(name);
    if (it != files_.end()) {
        files_.erase(it);
    }
}

int MemoryAssetSource::readCount(std::string_view name) const {
    const auto it = reads_.find(name);
    return it == reads_.end() ? 0 : it->second;
}

std::optional<std::string> FolderAssetSource::read(std::string_view name) const {
    const std::filesystem::path relative{std::string(name)};
    if (name.empty() || relative.is_absolute() || relative.has_root_name()) {
        return std::nullopt;
    }
    for (const auto& part : relative) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    return readFileBytes(root_ / relative);
}

}  // namespace korvalt
