// The page's side of the bridge: the shell places __VELLORA_IPC__ in every page before any
// script runs; these two functions forward to it.

export interface VelloraIpc {
  invoke(cmd: string, args?: object, options?: object): Promise<unknown>;
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
}

declare global {
  interface Window {
    __VELLORA_IPC__?: VelloraIpc;
  }
}

const missingBridge = "The native bridge is not available";

export function invoke<T = unknown>(cmd: string, args: object = {}, options?: object): Promise<T> {
  const ipc = window.__VELLORA_IPC__;
  if (!ipc) return Promise.reject(missingBridge);
  return ipc.invoke(cmd, args, options) as Promise<T>;
}

export function transformCallback(callback: (payload: unknown) => void, once = false): number {
  const ipc = window.__VELLORA_IPC__;
  if (!ipc) throw new Error(missingBridge);
  return ipc.transformCallback(callback, once);
}
