// Reading insertion templates: how they look in the information panel.
import { templateWith } from "../templateSyntax";

/** A template as shown to the user: fields as their text (or "…"), tabs as two spaces. */
export function displayTemplate(template: string): string {
  return templateWith(template, (text) => (text === "" ? "…" : text)).replace(/\t/g, "  ");
}

/** Characters of an environment name under the cursor. */
const nameChar = /[A-Za-z0-9_*@:.-]/;

/** End of the name that starts at `pos` (plus a directly following "}"). */
export function nameEnd(doc: string, pos: number): number {
  while (pos < doc.length && nameChar.test(doc[pos])) pos++;
  return doc[pos] === "}" ? pos + 1 : pos;
}
