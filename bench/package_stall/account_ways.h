#pragma once

#include <string>

namespace korvalt::bench {

// The hub's other ways to a restore of FILE, each answered by a scripted account whose package
// is FILE (see package_stall.cpp): the replace question over it saved, the coach inbox's copy,
// the session log's and the exchange sheet's Continue. Each returns the exit status.
int askOverSaved(const std::string& file);
int inboxCopy(const std::string& file);
int sessionLogContinue(const std::string& file);
int exchangeContinue(const std::string& file);

}  // namespace korvalt::bench
