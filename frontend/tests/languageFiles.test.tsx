import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { LanguageFilesTab } from "../screens/uninstall/LanguageFilesTab";
import { formatLanguageSize, type LanguageFilesReport, type LanguagePack } from "../screens/uninstall/languageRules";
import { mountScreen, settle, toastTexts, type CommandAnswer } from "./screenHarness";

const pack = (code: string, fields: Partial<LanguagePack> = {}): LanguagePack => ({
  code,
  displayName: `Language ${code}`,
  dirPath: `C:\\Windows\\System32\\${code}`,
  sizeBytes: 2 * 1024 * 1024,
  fileCount: 1234,
  active: false,
  systemDefault: false,
  ...fields,
});
const report = (entries: LanguagePack[], fields: Partial<LanguageFilesReport> = {}): LanguageFilesReport => ({
  entries,
  systemDefault: null,
  totalBytes: entries.reduce((n, e) => n + e.sizeBytes, 0),
  idleBytes: 0,
  ...fields,
});

const mount = (answers: Record<string, CommandAnswer>) => mountScreen(<LanguageFilesTab />, answers);

const toasts = toastTexts;
const removeOf = (code: string) =>
  [...document.querySelectorAll(".lang-row")]
    .find((row) => row.querySelector(".lang-code")?.textContent === code)!
    .querySelector("button") as HTMLButtonElement;

describe("language sizes", () => {
  it("formats each range", () => {
    const cases: Array<[string, number, string]> = [
      ["nothing", 0, "-"],
      ["negative", -5, "-"],
      ["bytes", 1023, "1023 B"],
      ["whole kilobytes", 1536, "2 KB"],
      ["whole megabytes", 5 * 1024 * 1024, "5 MB"],
      ["gigabytes with two decimals", 1.5 * 1024 ** 3, "1.50 GB"],
    ];
    for (const [rule, bytes, text] of cases) expect(formatLanguageSize(bytes), rule).toBe(text);
  });
});

describe("LanguageFilesTab", () => {
  it("without the language commands tells the failure and shows its empty state", async () => {
    const { calls } = mount({});
    await settle();
    expect(calls("language_files_list")).toEqual([{}]);
    expect(toasts()).toEqual([
      ["toast-error", "Couldn't read language inventory: Command language_files_list not found"],
    ]);
    expect(screen.getByText("No language folders found")).toBeTruthy();
  });

  it("refuses the only, the active and the system-default language", async () => {
    mount({ language_files_list: async () => report([pack("de-DE")]) });
    await settle();
    expect(removeOf("de-DE").disabled).toBe(true);
    expect(removeOf("de-DE").title).toBe("Only installed language - cannot remove");
    expect(screen.getByText("1 language installed")).toBeTruthy();
    // No idle bytes and no system default: the total alone.
    expect(document.querySelector(".section-subtitle")!.textContent).toBe("Total: 2 MB");
  });

  it("titles the refusals in their order", async () => {
    mount({
      language_files_list: async () =>
        report(
          [
            pack("en-US", { active: true, systemDefault: true }),
            pack("fr-FR", { systemDefault: true }),
            pack("de-DE"),
          ],
          { systemDefault: "fr-FR", idleBytes: 2 * 1024 * 1024 },
        ),
    });
    await settle();
    expect(["en-US", "fr-FR", "de-DE"].map((c) => [removeOf(c).disabled, removeOf(c).title])).toEqual([
      [true, "Active UI language - cannot remove"],
      [true, "System default - cannot remove"],
      [false, "Remove this language pack via DISM"],
    ]);
    expect(document.querySelector(".section-subtitle")!.textContent).toContain(
      "Total: 6 MB · Idle (non-active): 2 MB · System default: fr-FR",
    );
  });

  it("removes after the confirmation, tells the answer and reloads", async () => {
    const answers: Array<() => Promise<unknown>> = [
      async () => ({ ok: false, message: "" }),
      async () => {
        throw "DISM failed";
      },
      async () => ({ ok: true, message: "done" }),
    ];
    const { calls } = mount({
      language_files_list: async () => report([pack("en-US", { active: true }), pack("de-DE")]),
      language_files_remove: () => answers.shift()!(),
    });
    await settle();
    for (let round = 0; round < 3; round += 1) {
      fireEvent.click(removeOf("de-DE"));
      await settle();
      const dialog = screen.getByRole("alertdialog");
      expect(dialog.querySelector(".confirm-title")!.textContent).toBe("Remove Language de-DE?");
      expect(dialog.querySelector(".confirm-message")!.textContent).toContain("capability matching de-DE.");
      fireEvent.click(screen.getByRole("button", { name: "Remove de-DE" }));
      await settle();
    }
    expect(calls("language_files_remove")).toEqual([{ code: "de-DE" }, { code: "de-DE" }, { code: "de-DE" }]);
    expect(toasts()).toEqual([
      ["toast-error", "Failed to remove de-DE"],
      ["toast-error", "Failed to remove de-DE: DISM failed"],
      ["toast-success", "Removed Language de-DE"],
    ]);
    expect(calls("language_files_list")).toHaveLength(4);
    expect(removeOf("de-DE").textContent).toBe("Remove");
  });
});
