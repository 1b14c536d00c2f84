import { describe, expect, it } from "vitest";
import { api } from "../bridge/api";
import { installFakeBridge } from "./fakeBridge";

const pipeline = {
  id: "weekly-tidy",
  name: "Weekly tidy",
  description: "",
  icon: "🧹",
  steps: [{ moduleId: "temp-files", clean: "safe" as const }],
  builtin: false,
  schedule: { kind: "weekly" as const, hour: 9, minute: 30, days_of_week: [1, 4] },
};
const report = {
  runId: "0f8b",
  pipelineId: "weekly-tidy",
  pipelineName: "Weekly tidy",
  startedAt: "2026-03-01T10:00:00Z",
  finishedAt: "2026-03-01T10:01:00Z",
  steps: [],
  totalItemsFound: 1,
  totalBytesFound: 2,
  totalItemsCleaned: 1,
  totalBytesCleaned: 2,
  cancelled: false,
};
const run = {
  ts: "2026-03-01T10:00:00Z",
  modulesRun: 3,
  totalItems: 10,
  totalBytes: 4096,
  deletedItems: 9,
  deletedBytes: 4000,
  durationMs: 1200,
  source: "smart",
};
const deleteRequest = { path: "C:\\Temp\\a.tmp", kind: "file" as const, valueName: null };
const instances = [{ pid: 42, started_at: 1700000000 }];
const scanOptions = { roots: ["D:\\Photos"], minSizeBytes: 1024 };
const targets = [{ path: "D:\\Photos\\a.jpg", expectedSize: 10, expectedModified: null }];

// Every method of the api, in the object's order, with the command it sends and the
// argument object built from its positional parameters.
const table: Array<[string, unknown[], string, Record<string, unknown>]> = [
  ["listModules", [], "list_modules", {}],
  ["refreshModules", [], "refresh_modules", {}],
  ["runScan", ["chrome-cache"], "run_scan", { moduleId: "chrome-cache" }],
  ["cancelScan", ["chrome-cache"], "cancel_scan", { moduleId: "chrome-cache" }],
  ["setGlobalIgnorePaths", [["C:\\Keep"]], "set_global_ignore_paths", { paths: ["C:\\Keep"] }],
  ["deleteItems", [[deleteRequest]], "delete_items", { items: [deleteRequest] }],
  ["deletePaths", [["C:\\Empty"]], "delete_paths", { paths: ["C:\\Empty"] }],
  ["saveUserModule", ['{"id":"m"}'], "save_user_module", { manifestJson: '{"id":"m"}' }],
  ["deleteUserModule", ["m"], "delete_user_module", { moduleId: "m" }],
  ["openModulesFolder", [], "open_modules_folder", {}],
  ["openDataFolder", [], "open_data_folder", {}],
  ["openAuditLog", [], "open_audit_log", {}],
  ["clearAuditLog", [], "clear_audit_log", {}],
  ["auditLogSize", [], "audit_log_size", {}],
  ["listInstalledApps", [], "list_installed_apps", {}],
  ["uninstallApp", ["app-7", true], "uninstall_app", { appId: "app-7", quiet: true }],
  ["listStartupEntries", [], "list_startup_entries", {}],
  [
    "setStartupEntryEnabled",
    ["reg::HKCU\\Run\\x", false],
    "set_startup_entry_enabled",
    { id: "reg::HKCU\\Run\\x", enabled: false },
  ],
  ["listDiskImages", [], "list_disk_images", {}],
  ["compactDiskImage", ["wsl-1"], "compact_disk_image", { id: "wsl-1" }],
  ["getHealthSnapshot", [], "get_health_snapshot", {}],
  ["startHealthSnapshot", [], "start_health_snapshot", {}],
  [
    "runHealthAction",
    ["uri", "ms-settings:windowsupdate"],
    "run_health_action",
    { kind: "uri", target: "ms-settings:windowsupdate" },
  ],
  ["listMaintenanceTasks", [], "list_maintenance_tasks", {}],
  ["runMaintenanceTask", ["sfc-scan"], "run_maintenance_task", { id: "sfc-scan" }],
  ["cancelMaintenanceTask", ["sfc-scan"], "cancel_maintenance_task", { id: "sfc-scan" }],
  ["cancelUpgrade", ["npm::typescript"], "cancel_upgrade", { taskId: "npm::typescript" }],
  ["cancelPipeline", [], "cancel_pipeline", {}],
  ["cancelBloatwareBulk", [], "cancel_bloatware_bulk", {}],
  ["wingetListUpgradable", [], "winget_list_upgradable", {}],
  ["wingetUpgrade", ["scoop", "git"], "winget_upgrade", { source: "scoop", id: "git" }],
  ["listOldProfiles", [], "list_old_profiles", {}],
  ["deleteOldProfile", ["C:\\Users\\old"], "delete_old_profile", { path: "C:\\Users\\old" }],
  ["extractSpotlight", ["D:\\Walls"], "extract_spotlight", { target: "D:\\Walls" }],
  ["shredFile", ["C:\\s.txt", 3], "shred_file", { path: "C:\\s.txt", passes: 3 }],
  ["treemapScan", ["C:\\", 60], "treemap_scan", { root: "C:\\", topN: 60 }],
  ["cancelTreemapScan", [], "cancel_treemap_scan", {}],
  ["revealPath", ["C:\\a"], "reveal_path", { path: "C:\\a" }],
  ["appIconFor", ['"C:\\x.exe",0'], "app_icon_for", { path: '"C:\\x.exe",0' }],
  ["listRunningApps", [], "list_running_apps", {}],
  ["sleepRunningApp", ["c:\\x.exe", instances], "sleep_running_app", { appId: "c:\\x.exe", instances }],
  ["wakeRunningApp", ["c:\\x.exe"], "wake_running_app", { appId: "c:\\x.exe" }],
  ["listExcludedApps", [], "list_excluded_apps", {}],
  ["addExcludedApp", ["c:\\x.exe"], "add_excluded_app", { appId: "c:\\x.exe" }],
  ["removeExcludedApp", ["c:\\x.exe"], "remove_excluded_app", { appId: "c:\\x.exe" }],
  ["duplicateFinderScan", [scanOptions], "duplicate_finder_scan", { options: scanOptions }],
  ["duplicateFinderDelete", [targets], "duplicate_finder_delete", { targets }],
  ["duplicateFinderDrives", [], "duplicate_finder_drives", {}],
  ["pathIsNetwork", ["\\\\nas\\share"], "path_is_network", { path: "\\\\nas\\share" }],
  [
    "revealScannedPath",
    ["D:\\a\\b.jpg", ["D:\\a"]],
    "reveal_scanned_path",
    { path: "D:\\a\\b.jpg", scanRoots: ["D:\\a"] },
  ],
  ["brokenLoginItemsList", [], "broken_login_items_list", {}],
  ["brokenLoginItemsRemove", [["file::x.lnk"]], "broken_login_items_remove", { ids: ["file::x.lnk"] }],
  ["languageFilesList", [], "language_files_list", {}],
  ["languageFilesRemove", ["de-DE"], "language_files_remove", { code: "de-DE" }],
  ["driverUpdatesList", [], "driver_updates_list", {}],
  ["listContextMenuEntries", [], "list_context_menu_entries", {}],
  ["setContextMenuDisabled", ["ctx-1", true], "set_context_menu_disabled", { id: "ctx-1", disabled: true }],
  ["findEmptyFolders", ["D:\\"], "find_empty_folders", { root: "D:\\" }],
  ["cancelFindEmptyFolders", [], "cancel_find_empty_folders", {}],
  ["bootReport", [], "boot_report", {}],
  ["listDrivers", [], "list_drivers", {}],
  ["removeDriver", ["oem12.inf", false], "remove_driver", { publishedName: "oem12.inf", force: false }],
  ["appUsageMap", [], "app_usage_map", {}],
  ["listBloatware", [], "list_bloatware", {}],
  ["removeBloatware", ["candy"], "remove_bloatware", { id: "candy" }],
  ["removeBloatwareBulk", [["candy", "news"]], "remove_bloatware_bulk", { ids: ["candy", "news"] }],
  ["driftTakeSnapshot", [], "drift_take_snapshot", {}],
  ["driftListSnapshots", [], "drift_list_snapshots", {}],
  ["driftDiff", ["a.json", "b.json"], "drift_diff", { beforeFile: "a.json", afterFile: "b.json" }],
  ["driftDeleteSnapshot", ["a.json"], "drift_delete_snapshot", { file: "a.json" }],
  ["listPrivacyToggles", [], "list_privacy_toggles", {}],
  ["setPrivacyToggle", ["telemetry", true], "set_privacy_toggle", { id: "telemetry", harden: true }],
  ["listTweaks", [], "list_tweaks", {}],
  ["setTweak", ["classic-menu", false], "set_tweak", { id: "classic-menu", apply: false }],
  ["checkForUpdates", [], "check_for_updates", {}],
  [
    "downloadUpdate",
    ["https://h/a.msi", "a.msi", "https://h/a.msi.sha256"],
    "download_update",
    { assetUrl: "https://h/a.msi", assetName: "a.msi", expectedSha256Url: "https://h/a.msi.sha256" },
  ],
  ["installUpdate", ["C:\\t\\a.msi"], "install_update", { localPath: "C:\\t\\a.msi" }],
  ["updaterCurrentVersion", [], "updater_current_version", {}],
  ["quitForUpdate", [], "quit_for_update", {}],
  ["listBrowserExtensions", [], "list_browser_extensions", {}],
  ["listNetworkEgress", [], "list_network_egress", {}],
  ["listNetworkListening", [], "list_network_listening", {}],
  ["ollamaStatus", [], "ollama_status", {}],
  [
    "ollamaGenerate",
    ["gemma3", "Why?", "Be brief."],
    "ollama_generate",
    { model: "gemma3", prompt: "Why?", system: "Be brief." },
  ],
  ["isElevated", [], "is_elevated", {}],
  ["createRestorePoint", ["Before tweaks"], "create_restore_point", { description: "Before tweaks" }],
  [
    "auditLogRead",
    [50, 100, "delete", "temp"],
    "audit_log_read",
    { limit: 50, offset: 100, actionFilter: "delete", query: "temp" },
  ],
  ["auditLogExportCsv", ["D:\\audit.csv"], "audit_log_export_csv", { target: "D:\\audit.csv" }],
  ["smartScore", [], "smart_score", {}],
  ["recordScanRun", [run], "record_scan_run", { run }],
  ["listScanHistory", [20], "list_scan_history", { limit: 20 }],
  ["getDiskSpace", [], "get_disk_space", {}],
  ["setPowerShellAllowed", [false], "set_powershell_allowed", { allowed: false }],
  ["listModuleMeta", [], "list_module_meta", {}],
  ["listPipelines", [], "list_pipelines", {}],
  ["savePipeline", [pipeline], "save_pipeline", { pipeline }],
  ["createPipeline", [pipeline], "create_pipeline", { pipeline }],
  ["clonePipeline", ["weekly-tidy", "Copy"], "clone_pipeline", { id: "weekly-tidy", newName: "Copy" }],
  ["deletePipeline", ["weekly-tidy"], "delete_pipeline", { id: "weekly-tidy" }],
  ["slugifyPipelineName", ["Weekly tidy!"], "slugify_pipeline_name", { name: "Weekly tidy!" }],
  ["runPipeline", ["weekly-tidy"], "run_pipeline", { pipelineId: "weekly-tidy" }],
  [
    "exportPipeline",
    ["weekly-tidy", "D:\\p.json"],
    "export_pipeline",
    { id: "weekly-tidy", targetPath: "D:\\p.json" },
  ],
  ["importPipeline", ["D:\\p.json"], "import_pipeline", { sourcePath: "D:\\p.json" }],
  [
    "listPipelineRuns",
    ["weekly-tidy", 5],
    "list_pipeline_runs",
    { pipelineId: "weekly-tidy", limit: 5 },
  ],
  ["lastPipelineRun", ["weekly-tidy"], "last_pipeline_run", { pipelineId: "weekly-tidy" }],
  ["clearPipelineRuns", ["weekly-tidy"], "clear_pipeline_runs", { pipelineId: "weekly-tidy" }],
  [
    "exportPipelineRunReport",
    ["D:\\r.json", report],
    "export_pipeline_run_report",
    { targetPath: "D:\\r.json", report },
  ],
  ["nextPipelineRunTime", ["weekly-tidy"], "next_pipeline_run_time", { pipelineId: "weekly-tidy" }],
  ["consumeNotificationInbox", [], "consume_notification_inbox", {}],
  ["showOsToast", ["Done", "3 items"], "show_os_toast", { title: "Done", body: "3 items" }],
  ["listRegistryBackups", [], "list_registry_backups", {}],
  ["restoreRegistryBackup", ["C:\\b.reg"], "restore_registry_backup", { path: "C:\\b.reg" }],
  ["openRecycleBin", [], "open_recycle_bin", {}],
  ["openRegistryBackupsFolder", [], "open_registry_backups_folder", {}],
];

type AnyMethod = (...args: unknown[]) => Promise<unknown>;
const method = (name: string) => (api as unknown as Record<string, AnyMethod>)[name]!;

describe("api", () => {
  it("has exactly the listed methods, in the listed order", () => {
    expect(Object.keys(api)).toEqual(table.map(([name]) => name));
  });

  it.each(table)("%s sends %s with its arguments", async (name, params, command, args) => {
    const { transport } = installFakeBridge();
    await method(name)(...params);
    expect(transport.invoke).toHaveBeenCalledTimes(1);
    expect(transport.invoke).toHaveBeenCalledWith(command, args);
  });

  it.each([
    ["clonePipeline", ["weekly-tidy"], "clone_pipeline", { id: "weekly-tidy", newName: null }],
    ["listPipelineRuns", ["weekly-tidy"], "list_pipeline_runs", { pipelineId: "weekly-tidy", limit: null }],
    ["showOsToast", ["Done"], "show_os_toast", { title: "Done", body: "" }],
    ["auditLogRead", [50, 0], "audit_log_read", { limit: 50, offset: 0 }],
  ] as const)("%s fills an omitted parameter", async (name, params, command, args) => {
    const { transport } = installFakeBridge();
    await method(name)(...params);
    expect(transport.invoke).toHaveBeenCalledWith(command, args);
  });

  it("hands the back-end's answer and error text back unchanged", async () => {
    const modules = [{ id: "a", name: "A" }];
    installFakeBridge((name) =>
      name === "list_modules" ? Promise.resolve(modules) : Promise.reject("Module not found: x"),
    );
    await expect(api.listModules()).resolves.toBe(modules);
    await expect(api.runScan("x")).rejects.toBe("Module not found: x");
  });
});
