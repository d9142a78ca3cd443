// A scripted stand-in for the shell's bridge: each command answers from a handler, and every
// call is recorded as it would travel (JSON, so absent keys vanish).
import type { VelloraIpc } from "../lib/core";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export function scriptBridge(handlers: Record<string, Handler>) {
  const calls: Call[] = [];
  const ipc: VelloraIpc = {
    async invoke(cmd, args = {}) {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      const handler = handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args as Record<string, unknown>);
    },
    transformCallback: () => 1,
  };
  window.__VELLORA_IPC__ = ipc;
  return {
    calls,
    names: () => calls.map((c) => c.cmd),
    argsOf: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
  };
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every queued promise step run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
