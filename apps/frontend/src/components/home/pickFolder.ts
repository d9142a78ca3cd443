import { openDialog } from "../../lib/shell";

/** Asks for one folder; null when the user cancelled. */
export async function pickFolder(title: string): Promise<string | null> {
  const answer = await openDialog({ directory: true, multiple: false, title });
  return typeof answer === "string" ? answer : null;
}
