#pragma once
// Pipeline ids: ASCII letters, digits, "-" and "_" only. An id names the pipeline's
// file, its run history and its Task Scheduler task, so an id that breaks the rule
// never reaches a path or a task name.
#include <string>
#include <string_view>

#include "core/result.h"

namespace corvantix::pipelines {

// Not empty after trimming white space, and every character of the id as given in the
// allowed set.
bool is_valid_pipeline_id(std::string_view id);

// "id is required" when the id is empty after trimming, "id must contain only
// [A-Za-z0-9_-]" for any other character.
Status check_pipeline_id(std::string_view id);

// The id proposed for a name: lower-cased (full Unicode mapping), ASCII letters and
// digits kept, every run of other characters one "-" (none in front, none at the end),
// "pipeline" when nothing is left. Always a valid id.
std::string slugify_pipeline_name(std::string_view name);

}  // namespace corvantix::pipelines
