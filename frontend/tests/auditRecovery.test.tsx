import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi, type Mock } from "vitest";
import type { AuditEntry, AuditLogQuery } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { AuditLogPage } from "../screens/audit/AuditLogPage";
import { auditTime, exportFileName } from "../screens/audit/auditLog";
import { RecoveryPage } from "../screens/audit/RecoveryPage";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const entry = (i: number, fields: Partial<AuditEntry> = {}): AuditEntry => ({
  ts: `2026-03-01T10:${String(i % 60).padStart(2, "0")}:30.123456+01:00`,
  action: "recycle",
  target: `C:\\Temp\\file-${i}.tmp`,
  bytes: 1024,
  ok: true,
  error: null,
  ...fields,
});

/** The back-end's paging and matching over a fixed log, as the page asks for it. */
function logOf(all: AuditEntry[]): Answer {
  return async (args) => {
    const q = typeof args.query === "string" ? args.query.toLowerCase() : "";
    const matching = all.filter(
      (e) =>
        (args.actionFilter === undefined || e.action === args.actionFilter) &&
        (q === "" || e.target.toLowerCase().includes(q) || e.action.toLowerCase().includes(q)),
    );
    const offset = args.offset as number;
    return {
      total: matching.length,
      entries: matching.slice(offset, offset + (args.limit as number)),
      actions: [...new Set(all.map((e) => e.action))].sort(),
    } satisfies AuditLogQuery;
  };
}

function mount(node: React.ReactNode, answers: Record<string, Answer>) {
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  render(
    <>
      {node}
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { calls };
}

const settle = () => act(async () => {});
const showing = () => screen.getByTestId("audit-showing").textContent;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("AuditLogPage", () => {
  it("pages through 120 entries fifty at a time, and a search returns to the first page", async () => {
    const { calls } = mount(<AuditLogPage />, { audit_log_read: logOf(Array.from({ length: 120 }, (_, i) => entry(i))) });
    await settle();
    expect(calls("audit_log_read")[0]).toEqual({ limit: 50, offset: 0 });
    expect(showing()).toBe("Showing 1-50 of 120");
    expect(screen.getByText("120 entries")).toBeTruthy();
    expect(button("← Newer").disabled).toBe(true);
    fireEvent.click(button("Older →"));
    await settle();
    fireEvent.click(button("Older →"));
    await settle();
    expect(showing()).toBe("Showing 101-120 of 120");
    expect(button("Older →").disabled).toBe(true);
    expect(screen.getByText("20.0 KB on this page")).toBeTruthy();

    fireEvent.change(screen.getByPlaceholderText("Search target or action…"), { target: { value: "FILE-11" } });
    await settle();
    expect(calls("audit_log_read").at(-1)).toEqual({ limit: 50, offset: 0, query: "FILE-11" });
    // file-11 and file-110 to file-119.
    expect(showing()).toBe("Showing 1-11 of 11");
  });

  it("shows a row's time without fraction and zone, - for no bytes, and a failure in the risky tone", async () => {
    mount(<AuditLogPage />, {
      audit_log_read: logOf([entry(20), entry(21, { bytes: 0, ok: false, error: "access denied", action: "reg-delete-key" })]),
    });
    await settle();
    const rows = screen.getAllByRole("row").slice(1);
    expect(within(rows[0]!).getAllByRole("cell").map((c) => c.textContent)).toEqual([
      "2026-03-01 10:20:30",
      "recycle",
      "C:\\Temp\\file-20.tmp",
      "1.00 KB",
      "ok",
    ]);
    const failed = rows[1]!;
    expect(failed.className).toBe("audit-row audit-failed");
    expect(within(failed).getByText("-")).toBeTruthy();
    expect(within(failed).getByText("reg-delete-key").className).toContain("pill-risky");
    expect(within(failed).getByText("fail").parentElement!.getAttribute("title")).toBe("access denied");
  });

  it.each([
    ["2026-03-01T10:20:30.123456+01:00", "2026-03-01 10:20:30"],
    ["2026-03-01T10:20:30+01:00", "2026-03-01 10:20:30+01:00"],
  ])("shows the time %s as %s", (ts, shown) => {
    expect(auditTime(ts)).toBe(shown);
  });

  it("applies only the newest read when an older answer arrives late", async () => {
    const answers: Array<ReturnType<typeof deferred<AuditLogQuery>>> = [];
    mount(<AuditLogPage />, {
      audit_log_read: () => {
        const d = deferred<AuditLogQuery>();
        answers.push(d);
        return d.promise;
      },
    });
    await settle();
    const search = screen.getByPlaceholderText("Search target or action…");
    fireEvent.change(search, { target: { value: "a" } });
    fireEvent.change(search, { target: { value: "ab" } });
    await settle();
    expect(answers).toHaveLength(3);
    await act(async () => answers[2]!.resolve({ total: 1, entries: [entry(1, { target: "newest" })], actions: [] }));
    await act(async () => answers[1]!.resolve({ total: 1, entries: [entry(2, { target: "stale" })], actions: [] }));
    await act(async () => answers[0]!.reject("late failure"));
    expect(screen.getByText("newest")).toBeTruthy();
    expect(screen.queryByText("stale")).toBeNull();
    expect(screen.queryByText(/late failure/)).toBeNull();
    expect(button("Refresh").disabled).toBe(false);
  });

  it("names the export after the UTC date, just after midnight UTC", () => {
    // 00:30 UTC on 1 March is still 28 February in any zone west of Greenwich.
    expect(exportFileName(new Date(Date.UTC(2026, 2, 1, 0, 30)))).toBe("corvantix-audit-2026-03-01.csv");
  });

  it("exports through the save dialog; a cancel invokes nothing", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: new Date(Date.UTC(2026, 2, 1, 0, 0, 5)) });
    const picks: Array<string | null> = [null, "/tmp/out.csv"];
    const { calls } = mount(<AuditLogPage />, {
      audit_log_read: logOf([entry(1)]),
      "dialog:save": () => Promise.resolve(picks.shift()),
      audit_log_export_csv: () => Promise.resolve(7),
    });
    await settle();
    fireEvent.click(button("Export CSV"));
    await settle();
    expect(calls("audit_log_export_csv")).toEqual([]);
    expect(document.querySelector(".toast")).toBeNull();
    fireEvent.click(button("Export CSV"));
    await settle();
    expect(calls("dialog:save")[1]).toEqual({
      options: { defaultPath: "corvantix-audit-2026-03-01.csv", filters: [{ name: "CSV", extensions: ["csv"] }] },
    });
    expect(calls("audit_log_export_csv")).toEqual([{ target: "/tmp/out.csv" }]);
    expect(screen.getByText("Exported 7 rows")).toBeTruthy();
  });

  it("clears after the confirmation and reads the first page again", async () => {
    let all = Array.from({ length: 60 }, (_, i) => entry(i));
    const { calls } = mount(<AuditLogPage />, {
      audit_log_read: (args) => logOf(all)(args),
      clear_audit_log: async () => {
        all = [];
        return null;
      },
    });
    await settle();
    fireEvent.click(button("Older →"));
    await settle();
    fireEvent.click(button("Clear"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Clear log" }));
    await settle();
    expect(screen.getByText("Audit log cleared")).toBeTruthy();
    expect(calls("audit_log_read").at(-1)).toEqual({ limit: 50, offset: 0 });
    expect(screen.getByText("No audit entries")).toBeTruthy();
    expect(button("Export CSV").disabled).toBe(true);
    expect(button("Clear").disabled).toBe(true);
    expect(document.querySelector(".page-badge")).toBeNull();
  });
});

describe("the entry count", () => {
  it.each([
    [1, "1 entry"],
    [2, "2 entries"],
  ])("of %d reads %j on both badges", async (count, text) => {
    const log = Array.from({ length: count }, (_, i) => entry(i));
    mount(
      <>
        <AuditLogPage />
        <RecoveryPage setPage={vi.fn()} />
      </>,
      { audit_log_read: logOf(log), list_registry_backups: () => Promise.resolve([]) },
    );
    await settle();
    expect(screen.getAllByText(text)).toHaveLength(2);
  });
});

describe("RecoveryPage", () => {
  it("toasts once and shows both empty states while the backup commands are missing", async () => {
    mount(<RecoveryPage setPage={vi.fn()} />, { audit_log_read: logOf([entry(1)]) });
    await settle();
    expect(screen.getAllByText("Failed to load recovery data: Command list_registry_backups not found")).toHaveLength(1);
    expect(screen.getByText("No registry backups yet")).toBeTruthy();
    expect(screen.getByText("No recycled files in audit log")).toBeTruthy();
  });

  it("lists the successful recycles, at most fifty, and Open Drift goes to drift", async () => {
    const setPage = vi.fn();
    const log = [...Array.from({ length: 60 }, (_, i) => entry(i)), entry(99, { ok: false, target: "C:\\failed" })];
    const { calls } = mount(<RecoveryPage setPage={setPage} />, {
      list_registry_backups: () => Promise.resolve([]),
      audit_log_read: logOf(log),
    });
    await settle();
    expect(calls("audit_log_read")).toEqual([{ limit: 200, offset: 0, actionFilter: "recycle" }]);
    expect(within(screen.getByRole("list", { name: "Recycled files" })).getAllByRole("listitem")).toHaveLength(50);
    expect(screen.getByText("60 entries")).toBeTruthy();
    expect(screen.getByText("Showing 50 of 60. Open the Audit Log for the full list.")).toBeTruthy();
    expect(screen.queryByText("C:\\failed")).toBeNull();
    fireEvent.click(button("Open Drift"));
    expect(setPage).toHaveBeenCalledWith("drift");
  });

  it("restores a backup after the confirmation, marking it meanwhile", async () => {
    const restore = deferred<null>();
    const backup = { path: "C:\\Data\\registry-backups\\a.reg", name: "a.reg", bytes: 2048, modified: "2026-03-01T10:00:00+01:00" };
    const { calls } = mount(<RecoveryPage setPage={vi.fn()} />, {
      list_registry_backups: () => Promise.resolve([backup]),
      audit_log_read: logOf([]),
      restore_registry_backup: () => restore.promise,
    });
    await settle();
    expect(screen.getByText("1 files")).toBeTruthy();
    fireEvent.click(button("Restore"));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText(/This will run "reg import" to merge a\.reg back into the registry/)).toBeTruthy();
    expect(within(dialog).getByRole("button", { name: "Restore" }).className).toBe("btn primary");
    fireEvent.click(within(dialog).getByRole("button", { name: "Restore" }));
    await settle();
    expect(button("Restoring…").disabled).toBe(true);
    expect(calls("restore_registry_backup")).toEqual([{ path: backup.path }]);
    await act(async () => restore.reject("reg import failed (exit 1)"));
    expect(screen.getByText("Restore failed: reg import failed (exit 1)")).toBeTruthy();
    expect(button("Restore").disabled).toBe(false);
  });
});
