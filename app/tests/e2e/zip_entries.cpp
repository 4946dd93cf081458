/*
 * Unpacks a ZIP archive held in memory into a map from entry name to content, throwing at the
 * first entry that cannot be read in full.
 */
#include "app/tests/e2e/zip_entries.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace korvalt::e2e {

std::map<std::string, std::string> readZipEntries(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        throw std::runtime_error(zip_error_strerror(&error));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // A failed open leaves the source with the caller, while a successful one hands it to the
        // archive. The message is copied before the error that owns its text is released.
        zip_source_free(source);
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(message);
    }
    // Discarding closes the archive without writing, also when a throw below ends the loop early.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, &zip_discard);
    std::map<std::string, std::string> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            throw std::runtime_error("cannot read the entry list");
        }
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0), &zip_fclose);
        if (file == nullptr) {
            throw std::runtime_error(std::string("cannot open ") + stat.name);
        }
        // The size is the uncompressed one, so a short read or an error result of -1 fails the
        // comparison.
        std::string content(stat.size, '\0');
        if (zip_fread(file.get(), content.data(), stat.size) !=
            static_cast<zip_int64_t>(stat.size)) {
            throw std::runtime_error(std::string("cannot read ") + stat.name);
        }
        entries[stat.name] = std::move(content);
    }
    return entries;
}

}  // namespace korvalt::e2e
