#pragma once

// Archives built and inspected with libzip directly, so the tests see what another ZIP tool
// would see and can make archives our own writer never makes.

#include <zip.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvalt::testing {

struct ZipListing {
    std::string name;
    std::uint16_t method = 0;  // ZIP_CM_STORE, ZIP_CM_DEFLATE, ...
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
};

inline std::vector<ZipListing> listZip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        throw std::runtime_error("not a zip");
    }
    std::vector<ZipListing> out;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back({st.name, st.comp_method, st.size, st.comp_size});
    }
    zip_discard(archive);
    return out;
}

inline std::string readZipEntry(const std::string& bytes, const std::string& name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        throw std::runtime_error("not a zip");
    }
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (file == nullptr) {
        zip_discard(archive);
        throw std::runtime_error("no entry " + name);
    }
    std::string out;
    char chunk[4096];
    zip_int64_t got = 0;
    while ((got = zip_fread(file, chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    zip_discard(archive);
    return out;
}

struct RawZipEntry {
    std::string name;  // a name ending in "/" becomes a folder entry
    std::string bytes;
    bool stored = false;
};

// Writes the entries in order. libzip refuses two entries of one name; a test that needs them
// writes distinct names of equal length and patches the bytes (see renameInZip).
inline std::string makeZip(const std::vector<RawZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const RawZipEntry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* data = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t idx = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            throw std::runtime_error("cannot add entry " + e.name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(idx),
                                 e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) < 0) {
        throw std::runtime_error("cannot write zip");
    }
    zip_source_open(target);
    std::string out;
    char chunk[4096];
    zip_int64_t got = 0;
    while ((got = zip_source_read(target, chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<std::size_t>(got));
    }
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

// Replaces every occurrence of `from` by `to` (same length) in the raw archive: local headers and
// central directory alike. Names are not covered by the CRC, so the archive stays readable.
inline std::string renameInZip(std::string bytes, const std::string& from, const std::string& to) {
    if (from.size() != to.size()) {
        throw std::runtime_error("names must have the same length");
    }
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
        bytes.replace(at, from.size(), to);
    }
    return bytes;
}

// Rewrites the inflated size that the headers of entry `name` declare (its local header and its
// central directory record), leaving its data as it is: an archive that claims a size its entry
// does not have. Sizes are not covered by the CRC.
inline std::string declareSizeInZip(std::string bytes, const std::string& name,
                                    std::uint32_t declaredSize) {
    const auto put32 = [&bytes](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    const auto get16 = [&bytes](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    int patched = 0;
    // Local header: size at 22, name length at 26, name at 30. Central record: size at 24, name
    // length at 28, name at 46.
    const struct {
        std::string signature;
        std::size_t sizeAt, nameLengthAt, nameAt;
    } headers[] = {{std::string("PK\x03\x04", 4), 22, 26, 30},
                   {std::string("PK\x01\x02", 4), 24, 28, 46}};
    for (const auto& h : headers) {
        for (std::size_t at = bytes.find(h.signature); at != std::string::npos;
             at = bytes.find(h.signature, at + 4)) {
            if (at + h.nameAt > bytes.size() ||
                bytes.compare(at + h.nameAt, get16(at + h.nameLengthAt), name) != 0 ||
                get16(at + h.nameLengthAt) != name.size()) {
                continue;
            }
            put32(at + h.sizeAt, declaredSize);
            ++patched;
        }
    }
    if (patched != 2) {
        throw std::runtime_error("entry " + name + " not found once in each directory");
    }
    return bytes;
}

}  // namespace korvalt::testing
