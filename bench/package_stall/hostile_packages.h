#pragma once

#include <string>

#include "base/json.h"

namespace korvalt::bench {

// Packages small on disk whose session costs the reader far more than its size says, each kept
// within the session's list bounds:
//   "make-comment"  a leg comment of 60 MB (a package of about 120 KB)
//   "make-numbers"  30 million zeros under a key the reader does not know, in lists of 100,000
//   "make-values"   empty objects under such a key up to the session's bound on values, each the
//                   cheapest text for the most memory a value takes
//   "make-texts"    every text the session keeps at the bound on a text's length, and more such
//                   texts under an unknown key up to the session's bytes
//   "make-locks"    100,000 locks of the GPS fit (an object read member by member)
//   "make-payload"  a test result's payload (kept whole) of 100,000 names made to share one
//                   std::hash value
// Writes `mode`'s package of `fixture` (a session's JSON) and `mapJpeg` to `file`; returns the
// exit status, 2 for a mode it does not know.
int makeHostilePackage(const std::string& mode, const std::string& file, const Json& fixture,
                       const std::string& mapJpeg);

}  // namespace korvalt::bench
