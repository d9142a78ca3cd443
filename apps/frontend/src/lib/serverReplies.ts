// The shape checks of the server's answers, made where they enter the interface. The native side
// passes the health and list answers on as the server wrote them, and a 2xx page that is not JSON
// (a captive portal, a wrong address) arrives as the object {error: "<html…"}; an upload's answer
// carries the server's own records. Each check hands back a value of the promised shape or rejects
// with `unexpectedServerReply`, as the native side does for the replies it reads itself, so no
// screen ever works on something it cannot show.
import type { CloudProjectSummary, PushOutcome, ServerHealth } from "./types";

export const unexpectedServerReply = "Unexpected server reply";

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;

/** Rejects, in the form the native bindings reject in (the message text itself). */
function unexpected(): never {
  throw unexpectedServerReply;
}

/** `server_health`: {version: text, engines: list of texts}. */
export function checkHealth(value: unknown): ServerHealth {
  if (!isRecord(value) || typeof value.version !== "string") unexpected();
  const { engines } = value;
  if (!Array.isArray(engines) || !engines.every((e) => typeof e === "string")) unexpected();
  return value as ServerHealth;
}

function isSummary(item: unknown): item is CloudProjectSummary {
  return (
    isRecord(item) &&
    typeof item.id === "string" &&
    typeof item.name === "string" &&
    Number.isSafeInteger(item.updated_at) &&
    isCount(item.file_count) &&
    isCount(item.size)
  );
}

/** `cloud_list`: a list of project summaries; one malformed item makes the whole answer
 * unreadable, since the server that wrote it is not the one the interface knows. */
export function checkCloudList(value: unknown): CloudProjectSummary[] {
  if (!Array.isArray(value) || !value.every(isSummary)) unexpected();
  return value;
}

/** `cloud_push`: the outcome the native side builds. A successful upload's `meta` is the server's
 * record (the native side has checked its `updated_at`); a conflict's `current` is whatever the
 * server sent, kept only when it is a record, for the conflict itself stands either way. */
export function checkPushOutcome(value: unknown): PushOutcome {
  if (!isRecord(value)) unexpected();
  if (value.status === "ok" && isRecord(value.meta)) return { status: "ok", meta: value.meta, current: null };
  if (value.status === "conflict") return { status: "conflict", meta: null, current: isRecord(value.current) ? value.current : null };
  unexpected();
}
