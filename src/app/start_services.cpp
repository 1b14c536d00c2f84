#include "app/start_services.h"

#include <cstdio>

#include "app/headless_run.h"
#include "forensics/builtin_collectors.h"
#include "inbox/show_toast.h"
#include "platform/context.h"

namespace corvantix::app {

int elevated_worker_main(const std::string& task_file) {
  (void)task_file;
  std::fputs("elevated worker is not available in this build\n", stderr);
  return 2;
}

void register_forensic_collectors() { forensics::register_forensic_collectors(); }

void clean_stale_update_folders() {}

void resume_orphaned_sleepers() {}

int run_headless_pipeline(const std::string& pipeline_id) {
  return run_headless_pipeline(platform::system_context(), inbox::system_toasts(), pipeline_id);
}

}  // namespace corvantix::app
