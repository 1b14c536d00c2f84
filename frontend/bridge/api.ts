import { invokeCommand } from "./bridge";
import type {
  AuditLogQuery,
  DeleteRequest,
  DeleteResult,
  DiskSpaceReport,
  EmptyFoldersResult,
  HealthSnapshot,
  Manifest,
  ModuleMeta,
  NotificationEntry,
  Pipeline,
  PipelineRunReport,
  RegistryBackupFile,
  RestorePointAnswer,
  ScanResult,
  ScanRun,
  SmartScore,
  ToolRunResult,
  UpdateCheckResult,
  UserProfile,
} from "./types";

// One method per back-end command: the command name in camel case, the positional
// parameters sent as one object under the command's argument names. Each method
// hands back the pending result unchanged. Records without a page-side type yet
// come back as `unknown`.
const call = invokeCommand;

export const api = {
  listModules: () => call<Manifest[]>("list_modules"),
  refreshModules: () => call<Manifest[]>("refresh_modules"),
  runScan: (moduleId: string) => call<ScanResult>("run_scan", { moduleId }),
  cancelScan: (moduleId: string) => call<boolean>("cancel_scan", { moduleId }),
  setGlobalIgnorePaths: (paths: string[]) => call<null>("set_global_ignore_paths", { paths }),
  deleteItems: (items: DeleteRequest[]) => call<DeleteResult[]>("delete_items", { items }),
  deletePaths: (paths: string[]) => call<DeleteResult[]>("delete_paths", { paths }),
  saveUserModule: (manifestJson: string) => call<string>("save_user_module", { manifestJson }),
  deleteUserModule: (moduleId: string) => call<null>("delete_user_module", { moduleId }),
  openModulesFolder: () => call<string>("open_modules_folder"),
  openDataFolder: () => call<string>("open_data_folder"),
  openAuditLog: () => call<string>("open_audit_log"),
  clearAuditLog: () => call<null>("clear_audit_log"),
  auditLogSize: () => call<number>("audit_log_size"),
  listInstalledApps: () => call("list_installed_apps"),
  uninstallApp: (appId: string, quiet: boolean) => call("uninstall_app", { appId, quiet }),
  listStartupEntries: () => call("list_startup_entries"),
  setStartupEntryEnabled: (id: string, enabled: boolean) =>
    call("set_startup_entry_enabled", { id, enabled }),
  listDiskImages: () => call("list_disk_images"),
  compactDiskImage: (id: string) => call("compact_disk_image", { id }),
  getHealthSnapshot: () => call<HealthSnapshot>("get_health_snapshot"),
  startHealthSnapshot: () => call<HealthSnapshot>("start_health_snapshot"),
  runHealthAction: (kind: string, target: string) =>
    call<null>("run_health_action", { kind, target }),
  listMaintenanceTasks: () => call("list_maintenance_tasks"),
  runMaintenanceTask: (id: string) => call<ToolRunResult>("run_maintenance_task", { id }),
  cancelMaintenanceTask: (id: string) => call<boolean>("cancel_maintenance_task", { id }),
  cancelUpgrade: (taskId: string) => call<boolean>("cancel_upgrade", { taskId }),
  cancelPipeline: () => call<boolean>("cancel_pipeline"),
  cancelBloatwareBulk: () => call<boolean>("cancel_bloatware_bulk"),
  wingetListUpgradable: () => call("winget_list_upgradable"),
  wingetUpgrade: (source: string, id: string) =>
    call<ToolRunResult>("winget_upgrade", { source, id }),
  listOldProfiles: () => call<UserProfile[]>("list_old_profiles"),
  deleteOldProfile: (path: string) => call<null>("delete_old_profile", { path }),
  extractSpotlight: (target: string) => call("extract_spotlight", { target }),
  shredFile: (path: string, passes: number) => call("shred_file", { path, passes }),
  treemapScan: (root: string, topN: number) => call("treemap_scan", { root, topN }),
  cancelTreemapScan: () => call<null>("cancel_treemap_scan"),
  revealPath: (path: string) => call<null>("reveal_path", { path }),
  appIconFor: (path: string) => call<string | null>("app_icon_for", { path }),
  listRunningApps: () => call("list_running_apps"),
  sleepRunningApp: (appId: string, instances: unknown[]) =>
    call("sleep_running_app", { appId, instances }),
  wakeRunningApp: (appId: string) => call("wake_running_app", { appId }),
  listExcludedApps: () => call<string[]>("list_excluded_apps"),
  addExcludedApp: (appId: string) => call<null>("add_excluded_app", { appId }),
  removeExcludedApp: (appId: string) => call<null>("remove_excluded_app", { appId }),
  duplicateFinderScan: (options: unknown) => call("duplicate_finder_scan", { options }),
  duplicateFinderDelete: (targets: unknown[]) => call("duplicate_finder_delete", { targets }),
  duplicateFinderDrives: () => call("duplicate_finder_drives"),
  pathIsNetwork: (path: string) => call<boolean>("path_is_network", { path }),
  revealScannedPath: (path: string, scanRoots: string[]) =>
    call<null>("reveal_scanned_path", { path, scanRoots }),
  brokenLoginItemsList: () => call("broken_login_items_list"),
  brokenLoginItemsRemove: (ids: string[]) => call("broken_login_items_remove", { ids }),
  languageFilesList: () => call("language_files_list"),
  languageFilesRemove: (code: string) => call("language_files_remove", { code }),
  driverUpdatesList: () => call("driver_updates_list"),
  listContextMenuEntries: () => call("list_context_menu_entries"),
  setContextMenuDisabled: (id: string, disabled: boolean) =>
    call("set_context_menu_disabled", { id, disabled }),
  findEmptyFolders: (root: string) => call<EmptyFoldersResult>("find_empty_folders", { root }),
  cancelFindEmptyFolders: () => call<null>("cancel_find_empty_folders"),
  bootReport: () => call("boot_report"),
  listDrivers: () => call("list_drivers"),
  removeDriver: (publishedName: string, force: boolean) =>
    call("remove_driver", { publishedName, force }),
  appUsageMap: () => call("app_usage_map"),
  listBloatware: () => call("list_bloatware"),
  removeBloatware: (id: string) => call("remove_bloatware", { id }),
  removeBloatwareBulk: (ids: string[]) => call("remove_bloatware_bulk", { ids }),
  driftTakeSnapshot: () => call("drift_take_snapshot"),
  driftListSnapshots: () => call("drift_list_snapshots"),
  driftDiff: (beforeFile: string, afterFile: string) =>
    call("drift_diff", { beforeFile, afterFile }),
  driftDeleteSnapshot: (file: string) => call<boolean>("drift_delete_snapshot", { file }),
  listPrivacyToggles: () => call("list_privacy_toggles"),
  setPrivacyToggle: (id: string, harden: boolean) => call("set_privacy_toggle", { id, harden }),
  listTweaks: () => call("list_tweaks"),
  setTweak: (id: string, apply: boolean) => call("set_tweak", { id, apply }),
  checkForUpdates: () => call<UpdateCheckResult>("check_for_updates"),
  downloadUpdate: (assetUrl: string, assetName: string, expectedSha256Url: string) =>
    call("download_update", { assetUrl, assetName, expectedSha256Url }),
  installUpdate: (localPath: string) => call("install_update", { localPath }),
  updaterCurrentVersion: () => call<string>("updater_current_version"),
  quitForUpdate: () => call<null>("quit_for_update"),
  listBrowserExtensions: () => call("list_browser_extensions"),
  listNetworkEgress: () => call("list_network_egress"),
  listNetworkListening: () => call("list_network_listening"),
  ollamaStatus: () => call("ollama_status"),
  ollamaGenerate: (model: string, prompt: string, system: string) =>
    call("ollama_generate", { model, prompt, system }),
  isElevated: () => call<boolean>("is_elevated"),
  createRestorePoint: (description: string) =>
    call<RestorePointAnswer>("create_restore_point", { description }),
  auditLogRead: (limit: number, offset: number, actionFilter?: string, query?: string) =>
    call<AuditLogQuery>("audit_log_read", {
      limit,
      offset,
      // Optional filters are left out rather than sent empty.
      ...(actionFilter !== undefined && { actionFilter }),
      ...(query !== undefined && { query }),
    }),
  auditLogExportCsv: (target: string) => call<number>("audit_log_export_csv", { target }),
  smartScore: () => call<SmartScore>("smart_score"),
  recordScanRun: (run: ScanRun) => call<null>("record_scan_run", { run }),
  listScanHistory: (limit: number) => call<ScanRun[]>("list_scan_history", { limit }),
  getDiskSpace: () => call<DiskSpaceReport>("get_disk_space"),
  setPowerShellAllowed: (allowed: boolean) => call<null>("set_powershell_allowed", { allowed }),
  listModuleMeta: () => call<Record<string, ModuleMeta>>("list_module_meta"),
  listPipelines: () => call<Pipeline[]>("list_pipelines"),
  savePipeline: (pipeline: Pipeline) => call<Pipeline>("save_pipeline", { pipeline }),
  createPipeline: (pipeline: Pipeline) => call<Pipeline>("create_pipeline", { pipeline }),
  clonePipeline: (id: string, newName?: string | null) =>
    call<Pipeline>("clone_pipeline", { id, newName: newName ?? null }),
  deletePipeline: (id: string) => call<null>("delete_pipeline", { id }),
  slugifyPipelineName: (name: string) => call<string>("slugify_pipeline_name", { name }),
  runPipeline: (pipelineId: string) => call<PipelineRunReport>("run_pipeline", { pipelineId }),
  exportPipeline: (id: string, targetPath: string) =>
    call<null>("export_pipeline", { id, targetPath }),
  importPipeline: (sourcePath: string) => call<Pipeline>("import_pipeline", { sourcePath }),
  listPipelineRuns: (pipelineId: string, limit?: number | null) =>
    call<PipelineRunReport[]>("list_pipeline_runs", { pipelineId, limit: limit ?? null }),
  lastPipelineRun: (pipelineId: string) =>
    call<PipelineRunReport | null>("last_pipeline_run", { pipelineId }),
  clearPipelineRuns: (pipelineId: string) => call<null>("clear_pipeline_runs", { pipelineId }),
  exportPipelineRunReport: (targetPath: string, report: PipelineRunReport) =>
    call<null>("export_pipeline_run_report", { targetPath, report }),
  nextPipelineRunTime: (pipelineId: string) =>
    call<string | null>("next_pipeline_run_time", { pipelineId }),
  consumeNotificationInbox: () => call<NotificationEntry[]>("consume_notification_inbox"),
  showOsToast: (title: string, body?: string) =>
    call<null>("show_os_toast", { title, body: body ?? "" }),
  listRegistryBackups: () => call<RegistryBackupFile[]>("list_registry_backups"),
  restoreRegistryBackup: (path: string) => call<null>("restore_registry_backup", { path }),
  openRecycleBin: () => call<null>("open_recycle_bin"),
  openRegistryBackupsFolder: () => call("open_registry_backups_folder"),
};

export type Api = typeof api;
