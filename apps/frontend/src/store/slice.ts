// The shape of a slice: a part of the store (fields and actions of one concern) built with the
// setter and getter of the whole store, so its actions can read and write the other slices too.
import type { StateCreator } from "zustand";
import type { AppState } from "./index";

export type Slice<Part> = StateCreator<AppState, [], [], Part>;
