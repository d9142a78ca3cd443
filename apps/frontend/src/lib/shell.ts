// The shell's own facilities that the page reaches through the same bridge: native dialogs,
// opening URLs, deep links and events.
import { invoke, transformCallback } from "./core";

declare global {
  interface Window {
    /** Put into the page by the shell when it starts the page again after its process ended. */
    __VELLORA_PAGE_RESTART__?: { reason?: unknown };
  }
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
  /** The button Enter presses; the first when not given. */
  defaultLabel?: string;
}

/** A path, several paths (with `multiple`), or null when the user cancelled. */
export const openDialog = (options: OpenDialogOptions) =>
  invoke<string | string[] | null>("plugin:dialog|open", { options });

export const saveDialog = (options: SaveDialogOptions) =>
  invoke<string | null>("plugin:dialog|save", { options });

export const messageBox = (message: string, options: MessageOptions = {}) =>
  invoke<unknown>("plugin:dialog|message", { message, ...options });

/** Asks with an OK/Cancel pair; yes exactly when the answer names the OK button. */
export async function confirmBox(
  message: string,
  { okLabel = "Yes", cancelLabel = "No", ...rest }: MessageOptions = {},
): Promise<boolean> {
  const answer = await messageBox(message, { ...rest, okLabel, cancelLabel });
  return answer === okLabel;
}

/** Asks before edits or files are thrown away, with the native two-button box: Enter keeps them
 * (Cancel is the default), going on takes a click on the button that says what it does
 * (`discardLabel`). Cancel, a closed box or a box that failed to show all keep them. */
export const confirmDiscard = (message: string, discardLabel = "Ok") =>
  confirmBox(message, { kind: "warning", okLabel: discardLabel, cancelLabel: "Cancel", defaultLabel: "Cancel" }).catch(
    () => false,
  );

export const openUrl = (url: string) => invoke<null>("plugin:opener|open_url", { url });

export const currentDeepLinks = () => invoke<string[] | null>("plugin:deep-link|get_current");

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

/** Subscribes to a shell event; the answer is the function that unsubscribes. */
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void) {
  const eventId = await invoke<number>("plugin:event|listen", {
    event,
    target: { kind: "Any" },
    handler: transformCallback((payload) => handler(payload as ShellEvent<T>)),
  });
  return () => invoke<null>("plugin:event|unlisten", { event, eventId }).then(() => undefined);
}

/** Sends an event to the shell and to the page's own listeners. */
export const emitEvent = (event: string, payload: unknown) => invoke<null>("plugin:event|emit", { event, payload });

/** The shell asks before its window closes, when the page listens for this; the page answers
 * with `answerCloseRequest`. */
export const closeRequestedEvent = "window://close-requested";

/** True: close the window now. False: it stays open (a later true still closes it). */
export const answerCloseRequest = (close: boolean) => emitEvent("window://close-answer", close);

/** Why the shell started the page again: its process crashed (or was killed), ran out of memory,
 * or was stopped. */
export type PageRestartReason = "crashed" | "memory" | "stopped";

/** Why this page was started again after its process ended; null on an ordinary start. */
export function pageRestart(): PageRestartReason | null {
  const note = window.__VELLORA_PAGE_RESTART__;
  if (note === undefined) return null;
  return note.reason === "memory" || note.reason === "stopped" ? note.reason : "crashed";
}
