#include "base/seams/asset_source.h"

#include "base/atomic_file_writer.h"

namespace korvalt {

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
