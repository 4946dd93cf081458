/*
 * Builds and destroys the state of one field screen out of line, because the header only
 * forward-declares most types its unique_ptr members own; a session type newly held that way needs
 * its header included here.
 */
#include "app/field/field_session.h"

#include "app/scenario/cognitive_stub_session.h"
#include "app/scenario/corridor_memory_lite_session.h"
#include "app/scenario/corridor_session.h"
#include "app/scenario/fragment_match_lite_session.h"
#include "app/scenario/home_run_session.h"
#include "app/scenario/isom_find_by_desc_session.h"
#include "app/scenario/isom_legend_find_session.h"
#include "app/scenario/isom_quiz_session.h"
#include "app/scenario/isom_set_reproduce_session.h"
#include "app/scenario/map_click_session.h"
#include "app/scenario/map_fragment_session.h"
#include "app/scenario/map_north_align_session.h"
#include "app/scenario/marking_session.h"
#include "app/scenario/memory_recall_session.h"
#include "app/scenario/odd_zoom_lite_session.h"
#include "app/scenario/support_features_session.h"
#include "app/scenario/visual_memory_session.h"
#include "app/services/memorial_store.h"

namespace korvalt {

// If the allocation throws, the members already built are destroyed here, so this too needs the
// complete types.
FieldSession::FieldSession() {
    // The only owning pointer filled from the start.
    memorials.draft = std::make_unique<MemorialDraft>();
}

// Defined here, where every session type is complete.
FieldSession::~FieldSession() = default;

}  // namespace korvalt
