import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi, type Mock } from "vitest";
import { ToastStack } from "../components/toasts";
import { AUTO_REFRESH_MS, NetworkPage } from "../screens/network/NetworkPage";
import {
  ASK_AI_SYSTEM,
  collectAskRows,
  filterEstablished,
  filterListening,
  groupByProcess,
  readAskAnswer,
  type EgressConnection,
  type ListeningEndpoint,
} from "../screens/network/networkRules";
import { installFakeBridge } from "./fakeBridge";

const conn = (pid: number, process: string, remoteAddress: string, remotePort: number, localPort = 50000): EgressConnection => ({
  pid,
  process,
  remoteAddress,
  remotePort,
  state: "Established",
  localPort,
});
const sock = (pid: number, process: string, localAddress: string, localPort: number, protocol: string): ListeningEndpoint => ({
  pid,
  process,
  localAddress,
  localPort,
  protocol,
});

const EGRESS = [
  conn(10, "svchost", "20.190.160.1", 443),
  conn(20, "chrome", "142.250.74.14", 443),
  conn(20, "chrome", "142.250.74.15", 80),
  conn(77, "", "10.0.0.5", 445),
  conn(20, "chrome", "151.101.1.69", 443),
];
const LISTENING = [
  sock(4, "System", "0.0.0.0", 445, "TCP"),
  sock(900, "svchost", "::", 135, "TCP"),
  sock(900, "svchost", "0.0.0.0", 5353, "UDP"),
  sock(31, "", "127.0.0.1", 6463, "TCP"),
];

describe("network rules", () => {
  it.each([
    ["no filter keeps all", "", [0, 1, 2, 3, 4]],
    ["the process, in any case", "  CHROME ", [1, 2, 4]],
    ["part of the remote address", "142.250", [1, 2]],
    ["the remote port as text", "445", [3]],
    ["the local port does not count", "50000", []],
    ["the pid label does not count", "pid", []],
  ])("established filter: %s", (_rule, text, kept) => {
    expect(filterEstablished(EGRESS, text)).toEqual(kept.map((i) => EGRESS[i]));
  });

  it.each([
    ["the protocol in any case", "udp", [2]],
    ["the local address", "0.0.0.0", [0, 2]],
    ["the local port", "135", [1]],
    ["the process", "sys", [0]],
  ])("listening filter: %s", (_rule, text, kept) => {
    expect(filterListening(LISTENING, text)).toEqual(kept.map((i) => LISTENING[i]));
  });

  it("groups by process or pid, largest first, equal groups in first-met order", () => {
    expect(groupByProcess(EGRESS).map((g) => [g.name, g.rows.length])).toEqual([
      ["chrome", 3],
      ["svchost", 1],
      ["pid 77", 1],
    ]);
  });

  it("asks about each key once, from the whole list, without the described ones", () => {
    expect(collectAskRows("established", EGRESS, LISTENING, { "svchost|443|TCP": "Windows Update" })).toEqual([
      { key: "chrome|443|TCP", process: "chrome", port: 443, protocol: "TCP" },
      { key: "chrome|80|TCP", process: "chrome", port: 80, protocol: "TCP" },
      { key: "pid 77|445|TCP", process: "pid 77", port: 445, protocol: "TCP" },
    ]);
    expect(collectAskRows("listening", EGRESS, [sock(1, "Dns", "::", 53, "UDP")], {})).toEqual([
      { key: "dns|53|UDP", process: "Dns", port: 53, protocol: "UDP" },
    ]);
  });

  it.each([
    ["a fence labelled json", '```json\n[{"key":"a","description":" A "}]\n```', [["a", "A"]], 1],
    ["a fence labelled JSON without a line break", '```JSON[{"key":"a","description":"A"}]```', [["a", "A"]], 1],
    ["a bare array", '[{"key":"a","description":"A"},{"key":"b","description":"B"}]', [["a", "A"], ["b", "B"]], 2],
    [
      "a partly usable answer counts every element",
      '[{"key":"a","description":"A"},{"key":1,"description":"x"},"text",null,{"key":"b"}]',
      [["a", "A"]],
      5,
    ],
    ["an object is not a list", '{"key":"a","description":"A"}', [], 0],
  ])("reads the answer: %s", (_rule, answer, descriptions, count) => {
    expect(readAskAnswer(answer)).toEqual({ descriptions, count });
  });

  it("refuses prose before the array", () => {
    expect(() => readAskAnswer('Sure! Here you go: [{"key":"a","description":"A"}]')).toThrow(SyntaxError);
  });
});

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

function mount(answers: Record<string, Answer>) {
  const bridge = installFakeBridge((name, args) => (answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`)));
  render(
    <>
      <NetworkPage />
      <ToastStack />
    </>,
  );
  const calls = (cmd: string) => (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { calls };
}

const settle = () => act(async () => {});
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
const sections = () => [...document.querySelectorAll(".section-title")].map((h) => h.textContent);
const heads = () => [...document.querySelectorAll(".net-head")].map((h) => [...h.children].map((c) => c.textContent));
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const askButton = () => screen.getByRole("button", { name: /Ask AI/ }) as HTMLButtonElement;
const lists = { list_network_egress: async () => EGRESS, list_network_listening: async () => LISTENING };
const assistant = (answer: string) => ({
  ollama_status: async () => ({ running: true, recommended: "llama3.2:3b" }),
  ollama_generate: vi.fn(async () => ({ ok: true, answer })),
});

describe("NetworkPage", () => {
  it("shows each tab's groups, pills, columns and filter, and the empty states", async () => {
    mount({ list_network_egress: async () => EGRESS, list_network_listening: async () => [] });
    await settle();
    expect(sections()).toEqual(["chrome", "svchost", "pid 77"]);
    expect(document.querySelector(".page-badge")!.textContent).toBe("5 connections");
    expect([...document.querySelectorAll(".section-meta")].map((m) => m.textContent)).toEqual(["3 connections", "1 connection", "1 connection"]);
    expect(heads()[0]).toEqual(["Remote Address", "Port", "Local Port", "PID"]);
    expect((document.querySelector(".net-head") as HTMLElement).style.gridTemplateColumns).toBe("1.6fr 0.6fr 0.6fr 0.5fr");
    fireEvent.change(screen.getByPlaceholderText("Filter by process, IP, or port…"), { target: { value: "10.0" } });
    expect(sections()).toEqual(["pid 77"]);

    fireEvent.click(screen.getByRole("tab", { name: "Listening" }));
    await settle();
    expect(screen.getByText("No listening sockets")).toBeTruthy();
    expect(document.querySelector(".page-badge")).toBeNull();
    expect(screen.getByPlaceholderText("Filter by process, address, port, or protocol…")).toBeTruthy();
    expect(screen.getByText(/Local TCP and UDP sockets/)).toBeTruthy();
  });

  it("shows the listening pills per protocol and an untitled fifth column without descriptions", async () => {
    mount(lists);
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Listening" }));
    await settle();
    expect(sections()).toEqual(["svchost", "System", "pid 31"]);
    expect([...document.querySelectorAll(".section-meta")].map((m) => [...m.querySelectorAll(".pill")].map((p) => p.textContent))).toEqual([
      ["2 sockets", "1 TCP", "1 UDP"],
      ["1 socket", "1 TCP"],
      ["1 socket", "1 TCP"],
    ]);
    expect(heads()[0]).toEqual(["Local Address", "Port", "Protocol", "PID", ""]);
    expect((document.querySelector(".net-head") as HTMLElement).style.gridTemplateColumns).toBe("1.4fr 0.6fr 0.6fr 0.6fr 0.6fr");
  });

  it("shows the error state with Try again when nothing could be read", async () => {
    let fail = true;
    mount({
      list_network_egress: async () => (fail ? Promise.reject("Access is denied") : EGRESS),
    });
    await settle();
    expect(screen.getByText("Couldn't read network state")).toBeTruthy();
    expect(screen.getByText("Access is denied")).toBeTruthy();
    expect(toasts()).toEqual(["Failed: Access is denied"]);
    fail = false;
    fireEvent.click(button("Try again"));
    await settle();
    expect(sections()).toEqual(["chrome", "svchost", "pid 77"]);
  });

  it("leaves Ask AI disabled with its hint while the assistant commands are missing", async () => {
    const { calls } = mount(lists);
    await settle();
    expect(askButton().disabled).toBe(true);
    expect(askButton().title).toBe("Start Ollama in Settings to enable AI");
    expect(calls("ollama_status")).toHaveLength(1);
    expect(toasts()).toEqual([]);
  });

  it("asks once per new row, stores the descriptions per tab and shows their column", async () => {
    const ai = assistant('```json\n[{"key":"chrome|443|TCP","description":" Web traffic "},{"key":"pid 77|445|TCP","description":"SMB"}]\n```');
    mount({ ...lists, ...ai });
    await settle();
    expect(askButton().title).toBe("Use llama3.2:3b to describe each service");
    fireEvent.click(askButton());
    await settle();
    expect(ai.ollama_generate).toHaveBeenCalledTimes(1);
    expect(ai.ollama_generate.mock.calls[0]).toEqual([
      {
        model: "llama3.2:3b",
        system: ASK_AI_SYSTEM,
        prompt:
          "Each row is {process, port, protocol} where port is a remote port (outbound).\nRows:\n" +
          '[{"key":"svchost|443|TCP","process":"svchost","port":443,"protocol":"TCP"},' +
          '{"key":"chrome|443|TCP","process":"chrome","port":443,"protocol":"TCP"},' +
          '{"key":"chrome|80|TCP","process":"chrome","port":80,"protocol":"TCP"},' +
          '{"key":"pid 77|445|TCP","process":"pid 77","port":445,"protocol":"TCP"}]',
      },
    ]);
    expect(toasts()).toEqual(["AI described 2 services"]);
    expect(heads()[0]).toEqual(["Remote Address", "Port", "Local Port", "PID", "Description (AI)"]);
    expect([...document.querySelectorAll(".net-desc")].map((d) => d.textContent)).toEqual(["Web traffic", "-", "Web traffic", "-", "SMB"]);

    // The rows not described yet are asked about again; with an answer that adds none
    // the next ask still has them.
    ai.ollama_generate.mockResolvedValueOnce({ ok: true, answer: '[{"key":"svchost|443|TCP","description":"Update"},{"key":"chrome|80|TCP","description":"Web"}]' });
    fireEvent.click(askButton());
    await settle();
    expect(toasts()).toContain("AI described 2 services");
    fireEvent.click(askButton());
    await settle();
    expect(toasts()).toContain("All visible rows already have AI descriptions");
    expect(ai.ollama_generate).toHaveBeenCalledTimes(2);

    fireEvent.click(screen.getByRole("tab", { name: "Listening" }));
    await settle();
    expect(heads()[0]).toEqual(["Local Address", "Port", "Protocol", "PID", ""]);
    fireEvent.click(screen.getByRole("tab", { name: "Established" }));
    await settle();
    expect(heads()[0]).toEqual(["Remote Address", "Port", "Local Port", "PID", "Description (AI)"]);
  });

  it.each([
    ["prose before the array", { ok: true, answer: 'Here: [{"key":"a","description":"b"}]' }, /^Ask AI failed: .*JSON/],
    ["an error from the assistant", { ok: false, error: "model not found" }, /^Ask AI failed: model not found$/],
    ["no error text", { ok: false }, /^Ask AI failed: Ollama error$/],
  ])("fails the ask on %s and adds nothing", async (_rule, reply, toast) => {
    mount({ ...lists, ollama_status: async () => ({ running: true, recommended: "m" }), ollama_generate: async () => reply });
    await settle();
    fireEvent.click(askButton());
    await settle();
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0]).toMatch(toast);
    expect(heads()[0]).toHaveLength(4);
    expect(askButton().textContent).toBe("✨ Ask AI");
  });

  it("refreshes every 5 s while the switch is on, restarting on a tab change and stopping when off", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { calls } = mount(lists);
    await settle();
    const counts = () => [calls("list_network_egress").length, calls("list_network_listening").length];
    expect(counts()).toEqual([1, 0]);
    await act(async () => vi.advanceTimersByTime(AUTO_REFRESH_MS * 2));
    expect(counts()).toEqual([1, 0]);

    fireEvent.click(screen.getByRole("checkbox", { name: "Auto-refresh" }));
    await act(async () => vi.advanceTimersByTime(AUTO_REFRESH_MS - 1));
    expect(counts()).toEqual([1, 0]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(counts()).toEqual([2, 0]);

    await act(async () => vi.advanceTimersByTime(AUTO_REFRESH_MS - 1));
    fireEvent.click(screen.getByRole("tab", { name: "Listening" }));
    await settle();
    expect(counts()).toEqual([2, 1]);
    // The old timer would have fired here; the new one starts from the tab change.
    await act(async () => vi.advanceTimersByTime(1));
    expect(counts()).toEqual([2, 1]);
    await act(async () => vi.advanceTimersByTime(AUTO_REFRESH_MS - 1));
    expect(counts()).toEqual([2, 2]);

    fireEvent.click(screen.getByRole("checkbox", { name: "Auto-refresh" }));
    await act(async () => vi.advanceTimersByTime(AUTO_REFRESH_MS * 3));
    expect(counts()).toEqual([2, 2]);
  });
});
