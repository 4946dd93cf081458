#pragma once

#include <functional>
#include <memory>

#include "app/view_models/course_params_editor_model.h"
#include "app/views/screen.h"

namespace korvalt {

// Opens the course-parameters editor under the top bar (0.9 of the free height, closed only by
// its buttons) over a working copy of `params`. `done` runs once: true after an Apply that wrote
// the table into `params`, false after Cancel, which leaves `params` as it was.
void showCourseParamsEditorSheet(Screen& screen, CourseParamsEditorInputs inputs,
                                 std::shared_ptr<CourseParamsState> params,
                                 std::function<void(bool)> done);

}  // namespace korvalt
