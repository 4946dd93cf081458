#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalt {

// How much one session may hold, wherever it is made, written or read: the package reader
// refuses a session beyond these bounds as its text streams in (kvt_session_scan.h), the package
// writer will not write one, and an activity import that would make one is refused. A real
// course has tens of controls, a real leg comment a few lines and a day-long activity tens of
// thousands of fixes; these bounds sit far above all of them, yet keep a package from the
// outside from making the program build millions of records, hold a text no screen can show,
// or spend more time and memory than the largest session a real run could make.
struct KvtSessionLimits {
    // Controls of one course list ("controls", and each side of "course").
    static constexpr std::size_t kMaxControls = 1000;
    // Leg timings of one work mode, and leg comments.
    static constexpr std::size_t kMaxLegs = 1000;
    static constexpr std::size_t kMaxLandmarks = 1000;
    // Anchor keys of the georeference and of each of its change events.
    static constexpr std::size_t kMaxAnchors = 1000;
    // Points of one track: the raw GPS fixes, a work mode's pixel track, the metric series'
    // samples and each channel, the compass deviation log. 139 hours at one fix a second; an
    // activity file holding more is refused on import.
    static constexpr std::size_t kMaxTrackPoints = 500'000;
    // Any other list, and the members of any object.
    static constexpr std::size_t kMaxOtherItems = 100'000;
    // Every value of the text together: each number, text, true, false, null, list and object,
    // wherever it stands, read by the program or not. The largest session a real run makes
    // (every track at its bound, as far as the text's bytes allow) holds about five million;
    // the bound keeps a package of tiny values (millions of zeros under a key nobody reads)
    // from costing more than that one does.
    static constexpr std::size_t kMaxValues = 6'000'000;
    // Bytes of one text: a string value or the name of an object's member. Several pages of
    // prose, where ids, times and comments take a few dozen bytes; the whole session's bytes
    // alone would let one comment take 64 MiB, which no screen lays out in reasonable time.
    static constexpr std::size_t kMaxTextBytes = 16 * 1024;
    // Bytes of the session's JSON text ("session.json"), the package's whole session.
    static constexpr std::uint64_t kMaxSessionBytes = 64ull << 20;
};

}  // namespace korvalt
