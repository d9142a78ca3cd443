// Macros that the preamble declares, so that math previews can expand them.
import { readBraceGroup } from "./braces";
import { maskComments } from "./comments";
import { documentStart } from "./context";

export type MacroMap = Record<string, string>;

const definition = /\\(newcommand|renewcommand|providecommand|DeclareMathOperator|def)(\*?)/g;
const controlWord = /^\\[a-zA-Z@]+/;
const wholeControlWord = /^\\[a-zA-Z@]+$/;

let cache: { key: string; macros: MacroMap } | null = null;

function skipSpace(text: string, pos: number): number {
  while (pos < text.length && /\s/.test(text[pos])) pos++;
  return pos;
}

/** One definition starting right after its keyword: the name, the replacement and where it ends. */
function readDefinition(text: string, keyword: string, pos: number): { name: string; body: string; end: number } | null {
  pos = skipSpace(text, pos);
  let name: string;
  if (text[pos] === "{") {
    const group = readBraceGroup(text, pos);
    if (group === null) return null;
    name = group.content.trim();
    pos = group.end;
  } else {
    const word = controlWord.exec(text.slice(pos, pos + 256));
    if (word === null) return null;
    name = word[0];
    pos += name.length;
  }
  if (!wholeControlWord.test(name)) return null;
  pos = skipSpace(text, pos);
  if (keyword !== "def" && text[pos] === "[") {
    const close = text.indexOf("]", pos);
    if (close < 0) return null;
    pos = skipSpace(text, close + 1);
    // An optional argument's default cannot be expanded by a plain macro.
    if (text[pos] === "[") return null;
  }
  const body = readBraceGroup(text, pos);
  if (body === null) return null;
  return { name, body: body.content, end: body.end };
}

/**
 * The preamble's macro map, name (with backslash) to replacement. The answer is shared and
 * reused while the preamble stays the same: copy it before handing it to a renderer.
 */
export function collectPreambleMacros(doc: string): MacroMap {
  const masked = maskComments(doc);
  const start = documentStart(masked);
  const preamble = start < 0 ? masked : masked.slice(0, start);
  if (cache !== null && cache.key === preamble) return cache.macros;
  const macros: MacroMap = {};
  const pattern = new RegExp(definition.source, "g");
  for (let match = pattern.exec(preamble); match !== null; match = pattern.exec(preamble)) {
    const [, keyword, star] = match;
    const found = readDefinition(preamble, keyword, match.index + match[0].length);
    if (found === null) continue;
    macros[found.name] =
      keyword === "DeclareMathOperator" ? `\\operatorname${star}{${found.body}}` : found.body;
    pattern.lastIndex = found.end;
  }
  cache = { key: preamble, macros };
  return macros;
}
