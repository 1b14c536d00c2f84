import type { ComponentType } from "react";
import type { Manifest } from "../bridge/types";
import { AiInsightsPage } from "../screens/ai/AiInsightsPage";
import { AuditLogPage } from "../screens/audit/AuditLogPage";
import { BootTimePage } from "../screens/boot/BootTimePage";
import { RecoveryPage } from "../screens/audit/RecoveryPage";
import { CustomScansPage } from "../screens/custom/CustomScansPage";
import { DriversPage } from "../screens/drivers/DriversPage";
import { HealthPage } from "../screens/health/HealthPage";
import { ContainersPage } from "../screens/disk/ContainersPage";
import { DiskSpacePage } from "../screens/disk/DiskSpacePage";
import { WallpaperVaultPage } from "../screens/disk/WallpaperVaultPage";
import { DeepCleanPage } from "../screens/hubs/DeepCleanPage";
import { ForensicsPage } from "../screens/forensics/ForensicsPage";
import { JunkPage } from "../screens/hubs/JunkPage";
import { MaintenancePage } from "../screens/maintenance/MaintenancePage";
import { PipelinesPage } from "../screens/pipelines/PipelinesPage";
import { PrivacyPage } from "../screens/privacy/PrivacyPage";
import { TweaksPage } from "../screens/tweaks/TweaksPage";
import { BrowserExtensionsPage } from "../screens/extensions/BrowserExtensionsPage";
import { NetworkPage } from "../screens/network/NetworkPage";
import { PerformancePage } from "../screens/performance/PerformancePage";
import { BluetoothPage } from "../screens/runner/BluetoothPage";
import { SettingsPage } from "../screens/settings/SettingsPage";
import { SmartScanPage } from "../screens/smart/SmartScanPage";
import { StartupPage } from "../screens/startup/StartupPage";
import { UninstallPage } from "../screens/uninstall/UninstallPage";
import { AppUpdaterPage } from "../screens/updates/AppUpdaterPage";
import type { PageSetter, ScreenId } from "./routes";

/** What the shell hands a routed screen; each screen takes the inputs it needs. */
export interface ScreenProps {
  page: string;
  /** The tab the page setter or an alias page names; null opens a hub on its default tab. */
  tab: string | null;
  modules: readonly Manifest[];
  modulesLoaded: boolean;
  setPage: PageSetter;
  /** Loads the module list again; answers false when that failed (the shell toasts it). */
  reloadModuleList: () => Promise<boolean>;
}

// Every screen of the route table; the type refuses a screen left out.
const built: Record<ScreenId, ComponentType<ScreenProps>> = {
  SmartScanPage,
  JunkPage,
  DeepCleanPage,
  ModuleRunner: BluetoothPage,
  SettingsPage,
  AuditLogPage,
  RecoveryPage,
  CustomScansPage,
  PipelinesPage,
  PrivacyPage,
  TweaksPage,
  BrowserExtensionsPage,
  NetworkPage,
  UninstallPage,
  StartupPage,
  PerformancePage,
  HealthPage,
  MaintenancePage,
  DriversPage,
  BootTimePage,
  DiskSpacePage,
  ContainersPage,
  WallpaperVaultPage,
  AppUpdaterPage,
  AiInsightsPage,
  ForensicsPage,
};

// A copy the tests may change entries of.
export const screens: Record<ScreenId, ComponentType<ScreenProps>> = { ...built };
