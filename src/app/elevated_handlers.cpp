/*
 * Starts from an empty table, lets each feature's registration function add to it, and returns the
 * filled table by value. The table is local to the call, so each call builds a fresh one and no
 * state is shared between callers. A feature's handler gets into this table through its call here.
 */
#include "app/elevated_handlers.h"

#include "bloatware/bloatware_removal.h"
#include "cleanup/device_removal.h"
#include "disk/disk_compaction.h"
#include "disk/language_packs.h"
#include "drivers/driver_store.h"
#include "elevated/health_shell.h"
#include "forensics/elevated_read.h"
#include "health/restore_point.h"
#include "maintenance/maintenance_task.h"
#include "privacy/privacy_toggles.h"
#include "startup/startup_toggle.h"
#include "tweaks/tweaks.h"

namespace corvantix::app {

elevated::TaskHandlers built_task_handlers() {
  elevated::TaskHandlers handlers;
  bloatware::register_remove_appx_handler(handlers);
  cleanup::register_device_removal_handler(handlers);
  drivers::register_driver_removal_handler(handlers);
  elevated::register_health_shell_handler(handlers);
  forensics::register_read_forensic_handler(handlers);
  health::register_restore_point_handler(handlers);
  startup::register_set_service_enabled_handler(handlers);
  privacy::register_set_privacy_toggle_handler(handlers);
  tweaks::register_set_tweak_handler(handlers);
  // This registration also takes the catalogue of maintenance tasks, which is fetched anew for
  // each table built.
  elevated::register_maintenance_run(handlers, maintenance::worker_maintenance_catalogue());
  disk::register_compact_disk_image_handler(handlers);
  disk::register_remove_language_pack_handler(handlers);
  return handlers;
}

}  // namespace corvantix::app
