// Document classes offered after \documentclass, in the order they are listed.
import type { DocumentClassSpec } from "./types";

const entries: [string, string][] = [
  ["article", "Articles, short reports"],
  ["report", "Longer reports with chapters"],
  ["book", "Books"],
  ["beamer", "Presentations"],
  ["letter", "Letters"],
  ["memoir", "Flexible book/report class"],
  ["amsart", "AMS article"],
  ["scrartcl", "KOMA-Script article"],
  ["scrreprt", "KOMA-Script report"],
  ["scrbook", "KOMA-Script book"],
  ["standalone", "Single figure / snippet"],
];

export const documentClasses: readonly DocumentClassSpec[] = entries.map(([name, detail]) => ({ name, detail }));
