// The file the tree is to show: once a new file is made, every folder on the way down to it opens
// (listing itself first when it must) and its row is scrolled into view. The request ends when
// that row has shown, or when another project's tree replaces this one.
import { create } from "zustand";
import { isSameOrInside, samePath } from "../../store";

export const useTreeReveal = create<{ path: string | null }>(() => ({ path: null }));

export function revealInTree(path: string): void {
  useTreeReveal.setState({ path });
}

/** Whether the file to show lies somewhere below the folder `folder`. */
export function revealsBelow(target: string | null, folder: string): boolean {
  return target !== null && !samePath(target, folder) && isSameOrInside(target, folder);
}

/** The row of `path` has shown: the request is done. */
export function revealDone(path: string): void {
  const target = useTreeReveal.getState().path;
  if (target !== null && samePath(target, path)) useTreeReveal.setState({ path: null });
}
