// Which catalogue packages the TeX distribution has: asked once per run of the interface.
import { latexPackages } from "../../../lib/latex";

/** The installed names, or null when the check failed and installation is not verified. */
export type InstalledPackages = ReadonlySet<string> | null;

export function onceInstalledPackages(check: (names: string[]) => Promise<string[]>): () => Promise<InstalledPackages> {
  let answer: Promise<InstalledPackages> | null = null;
  return () =>
    (answer ??= check(latexPackages.map((p) => p.name)).then(
      (names) => new Set(names),
      () => null,
    ));
}
