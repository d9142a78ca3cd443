// The interface's LaTeX vocabulary and its reading of the open document.
export * from "./catalogues";
export * from "./analysis";
