import { useEffect } from "react";
import { saveAndCompile, saveOpenFile } from "./fileActions";

export function handleGlobalKey(event: KeyboardEvent) {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "s") {
    event.preventDefault();
    void saveOpenFile();
  } else if (event.key === "F5") {
    // Never let F5 reload the page: that would lose the editor's state.
    event.preventDefault();
    void saveAndCompile();
  }
}

/** Control+S saves, F5 saves and compiles, wherever the focus is. */
export function useGlobalShortcuts() {
  useEffect(() => {
    window.addEventListener("keydown", handleGlobalKey);
    return () => window.removeEventListener("keydown", handleGlobalKey);
  }, []);
}
