import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";
import type { Mock } from "vitest";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { installFakeBridge } from "./fakeBridge";

export type CommandAnswer = (args: Record<string, unknown>) => Promise<unknown>;

/**
 * Renders a screen with the toast stack and the confirmation dialog over a fake bridge that
 * answers from `answers` and rejects every other command as the back-end does when it has
 * no such command. `calls(cmd)` lists the arguments of each call of `cmd`; `emit` plays a
 * back-end event.
 */
export function mountScreen(node: ReactNode, answers: Record<string, CommandAnswer>) {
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
  return { calls, emit: bridge.emit, listenerCount: bridge.listenerCount };
}

export const settle = () => act(async () => {});

/** Each toast shown: its kind class and its text. */
export const toastTexts = () =>
  [...document.querySelectorAll(".toast")].map((t) => [t.className.replace("toast ", ""), t.querySelector(".toast-body")!.textContent]);

/** A promise the test settles itself. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
