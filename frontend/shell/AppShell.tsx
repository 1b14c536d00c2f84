import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../bridge/api";
import { errorText } from "../bridge/errorText";
import { watchPageData } from "../bridge/pageDataCache";
import { windowOps } from "../bridge/windowOps";
import type { Manifest, Pipeline } from "../bridge/types";
import { RestorePointProgress } from "../components/restorePoint";
import { pushToast } from "../components/toasts";
import { UndoProvider, UndoRibbon } from "../components/undo";
import { pipelineActivityStore } from "../state/activityFeed";
import {
  applyAppearance,
  applyStoredAppearance,
  loadPreferences,
  PREFS_EVENT,
  pushBackendSettings,
} from "../state/preferences";
import { scanRegistry } from "../state/scanRegistry";
import { ActivityDrawer } from "./activity/ActivityDrawer";
import { createScanAnnouncer } from "./announceFinishedScans";
import { ErrorBoundary } from "./ErrorBoundary";
import { announceNotification, startInboxPoll } from "./inboxPoll";
import { CommandPalette } from "./palette/CommandPalette";
import { resolveRoute, type PageSetter } from "./routes";
import { screens } from "./screens";
import { CheatSheet } from "./shortcuts/CheatSheet";
import { Sidebar } from "./Sidebar";
import { SmartScanReminder } from "./SmartScanReminder";
import { TitleBar } from "./TitleBar";
import { WelcomeTour } from "./tour/WelcomeTour";

export const START_PAGE = "smart";

interface PaletteState {
  open: boolean;
  query: string;
}

/** The frame around everything the user sees; owns the page id and the module catalogue. */
export function AppShell() {
  const [place, setPlace] = useState<{ page: string; tab: string | null }>({
    page: START_PAGE,
    tab: null,
  });
  const page = place.page;
  const [modules, setModules] = useState<Manifest[]>([]);
  const [modulesLoaded, setModulesLoaded] = useState(false);
  const [palette, setPalette] = useState<PaletteState>({ open: false, query: "" });
  const [activityOpen, setActivityOpen] = useState(false);

  const pageRef = useRef(page);
  pageRef.current = page;
  const modulesRef = useRef(modules);
  modulesRef.current = modules;

  const setPage = useCallback<PageSetter>(
    (next, tab = null) => setPlace({ page: next, tab: tab ?? null }),
    [],
  );

  // Answers whether the list was loaded, so a caller can tell its own success apart.
  const reloadModuleList = useCallback(async (): Promise<boolean> => {
    try {
      setModules(await api.listModules());
      return true;
    } catch (error) {
      pushToast(`Failed to load modules: ${errorText(error)}`, "error");
      return false;
    } finally {
      setModulesLoaded(true);
    }
  }, []);

  // Start-up, in this order; the screens shown meanwhile start their own work.
  useEffect(() => {
    void reloadModuleList();

    const prefs = loadPreferences();
    applyAppearance(prefs);
    pushBackendSettings(prefs);

    const onPrefs = () => applyStoredAppearance();
    window.addEventListener(PREFS_EVENT, onPrefs);

    const announce = createScanAnnouncer(scanRegistry, {
      currentPage: () => pageRef.current,
      moduleName: (id) => modulesRef.current.find((m) => m.id === id)?.name ?? id,
    });
    const stopAnnouncing = scanRegistry.subscribe(announce);

    const stopPolling = startInboxPoll({
      consume: api.consumeNotificationInbox,
      onEntry: (entry) => announceNotification(entry, pipelineActivityStore),
    });

    return () => {
      window.removeEventListener(PREFS_EVENT, onPrefs);
      stopAnnouncing();
      stopPolling();
    };
  }, [reloadModuleList]);

  // The first complete screen: the module list is read (the start page draws from it)
  // and a frame has gone out since. The shell learns it once; one without the command
  // (the test host) refuses it, which changes nothing.
  const drawnTold = useRef(false);
  useEffect(() => {
    if (!modulesLoaded || drawnTold.current) return;
    drawnTold.current = true;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        windowOps.drawn().catch(() => {});
      }),
    );
  }, [modulesLoaded]);

  // Bound after the start-up steps above, so its first load comes last.
  const pipelines = watchPageData<Pipeline[]>("page:pipelines", api.listPipelines);

  const openPalette = useCallback(
    (query?: string) => setPalette({ open: true, query: query ?? "" }),
    [],
  );
  const openEmptyPalette = useCallback(() => openPalette(""), [openPalette]);
  const closePalette = useCallback(() => setPalette((p) => ({ ...p, open: false })), []);
  const closeActivity = useCallback(() => setActivityOpen(false), []);

  const route = resolveRoute(page);
  const Screen = route ? screens[route.row.screen] : null;

  return (
    <UndoProvider>
      <div className="app-frame">
        <TitleBar />
        <div className="app">
          <Sidebar
            page={page}
            setPage={setPage}
            customCount={modules.filter((m) => m.builtin === false).length}
            pipelinesCount={Array.isArray(pipelines.data) ? pipelines.data.length : 0}
            onOpenActivity={() => setActivityOpen(true)}
            onOpenPalette={openPalette}
          />
          <main className="main">
            <UndoRibbon />
            <SmartScanReminder setPage={setPage} currentPage={page} />
            <ErrorBoundary resetKey={page} surfaceLabel={page}>
              {route && Screen ? (
                <Screen
                  key={page}
                  page={page}
                  tab={place.tab ?? route.tab}
                  modules={modules}
                  modulesLoaded={modulesLoaded}
                  setPage={setPage}
                  reloadModuleList={reloadModuleList}
                />
              ) : null}
            </ErrorBoundary>
          </main>
        </div>
        <RestorePointProgress />
        <CommandPalette
          open={palette.open}
          initialQuery={palette.query}
          onClose={closePalette}
          setPage={setPage}
          reloadModuleList={reloadModuleList}
        />
        <CheatSheet setPage={setPage} openPalette={openEmptyPalette} />
        <WelcomeTour setPage={setPage} />
        <ActivityDrawer open={activityOpen} onClose={closeActivity} modules={modules} setPage={setPage} />
      </div>
    </UndoProvider>
  );
}
