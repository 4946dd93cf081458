#pragma once

#include <map>
#include <string>

namespace korvalt::e2e {

// Every entry of a ZIP archive by name, read with libzip alone, so the program's own package
// reader does not check itself. Throws std::runtime_error when the bytes are no archive.
std::map<std::string, std::string> readZipEntries(const std::string& bytes);

}  // namespace korvalt::e2e
