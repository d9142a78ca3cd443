// Loading the preview's document: only the latest request wins. A document that arrives for an
// outdated request is destroyed at once; the previous document is destroyed when the next one
// is in hand, so its pages stay on screen until then.
import { pdfFailureText } from "./failureText";

/** An opening in progress, destroyed through itself whether or not it has finished. */
export interface OpeningTask<D> {
  promise: Promise<D>;
  destroy(): Promise<void> | void;
}

export type LoadState<D> =
  | { kind: "empty" }
  | { kind: "loading" }
  | { kind: "ready"; document: D }
  | { kind: "error"; message: string };

export interface LoaderParts<D> {
  read(path: string): Promise<Uint8Array>;
  open(bytes: Uint8Array): OpeningTask<D>;
  onState(state: LoadState<D>): void;
}

export interface PdfLoader {
  load(path: string | null): void;
  dispose(): void;
}

export function createPdfLoader<D>({ read, open, onState }: LoaderParts<D>): PdfLoader {
  let generation = 0;
  let shown: OpeningTask<D> | null = null;
  let ready = false;
  const pending = new Set<OpeningTask<D>>();

  const destroy = (task: OpeningTask<D> | null) => {
    if (task) void Promise.resolve(task.destroy()).catch(() => undefined);
  };

  const dropShown = () => {
    destroy(shown);
    shown = null;
    ready = false;
  };

  return {
    load(path) {
      const mine = ++generation;
      if (path === null) {
        dropShown();
        onState({ kind: "empty" });
        return;
      }
      performance.mark("pdf:read");
      if (!ready) onState({ kind: "loading" });
      let task: OpeningTask<D> | null = null;
      read(path)
        .then((bytes) => {
          if (mine !== generation) return undefined;
          task = open(bytes);
          pending.add(task);
          return task.promise;
        })
        .then(
          (document) => {
            if (task) pending.delete(task);
            if (document === undefined || task === null) return;
            if (mine !== generation) {
              destroy(task);
              return;
            }
            destroy(shown);
            shown = task;
            ready = true;
            onState({ kind: "ready", document });
          },
          (failure: unknown) => {
            if (task) {
              pending.delete(task);
              destroy(task);
            }
            if (mine !== generation) return;
            console.error("PDF preview failed to load", path, failure);
            dropShown();
            onState({ kind: "error", message: pdfFailureText(failure) });
          },
        );
    },
    dispose() {
      generation++;
      for (const task of pending) destroy(task);
      pending.clear();
      dropShown();
    },
  };
}
