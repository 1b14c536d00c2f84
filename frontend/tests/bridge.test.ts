import { describe, expect, it, vi } from "vitest";
import { invokeCommand, listenEvent } from "../bridge/bridge";
import { errorText } from "../bridge/errorText";
import { installFakeBridge } from "./fakeBridge";

describe("invokeCommand", () => {
  it("sends one argument object, an empty one when none is given", async () => {
    const { transport } = installFakeBridge(() => Promise.resolve([]));
    await invokeCommand("read_forensic_artifact_page", { request: { artifactId: "lnk-decoder" } });
    await invokeCommand("list_forensic_artifacts");
    expect(transport.invoke.mock.calls).toEqual([
      ["read_forensic_artifact_page", { request: { artifactId: "lnk-decoder" } }],
      ["list_forensic_artifacts", {}],
    ]);
  });

  it("rejects, without throwing, when the page runs outside the desktop shell", async () => {
    const pending = invokeCommand("list_modules");
    await expect(pending).rejects.toEqual(expect.any(String));
  });

  it("turns a transport that throws into a rejection", async () => {
    installFakeBridge();
    window.__CORVANTIX__!.invoke = () => {
      throw "bridge gone";
    };
    await expect(invokeCommand("list_modules")).rejects.toBe("bridge gone");
  });
});

describe("listenEvent", () => {
  it("passes each event object to the handler until stopped", async () => {
    const bridge = installFakeBridge();
    const handler = vi.fn();
    const stop = await listenEvent("treemap://progress", handler);
    bridge.emit("treemap://progress", { files: 3, totalBytes: 10 });
    bridge.emit("scan://progress", { phase: "started" });
    stop();
    bridge.emit("treemap://progress", { files: 4, totalBytes: 12 });
    expect(handler.mock.calls).toEqual([
      [{ event: "treemap://progress", payload: { files: 3, totalBytes: 10 } }],
    ]);
  });

  it("rejects when there is no back-end to listen to", async () => {
    await expect(listenEvent("scan://progress", () => {})).rejects.toEqual(expect.any(String));
  });
});

describe("errorText", () => {
  it.each([
    ["a back-end text", "Module not found: x", "Module not found: x"],
    ["an Error", new Error("scan task: boom"), "scan task: boom"],
    ["an object with a message", { message: "denied" }, "denied"],
    ["a number", 42, "42"],
    ["null", null, "null"],
  ])("of %s", (_label, value, text) => {
    expect(errorText(value)).toBe(text);
  });
});
