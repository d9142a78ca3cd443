import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Project } from "../../lib/types";
import { useAppStore } from "../../store";
import { RecentProjects } from "./RecentProjects";

const project = (i: number): Project => ({
  id: `r${i}`,
  name: `Project ${i}`,
  path: `/home/ana/Projects/p${i}`,
  mainFile: "main.tex",
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  lastOpenedAt: null,
});

beforeEach(() => useAppStore.setState(useAppStore.getInitialState(), true));
afterEach(cleanup);

describe("Home's recent projects", () => {
  it("a long list draws the rows in view, and the filter searches all of it", () => {
    useAppStore.setState({ recentProjects: Array.from({ length: 10000 }, (_, i) => project(i)) });
    render(<RecentProjects />);
    const names = () => screen.getAllByRole("listitem").map((row) => row.querySelector("[dir=auto]")!.textContent);
    expect(names().length).toBeLessThan(100);
    expect(names()[0]).toBe("Project 0");

    fireEvent.change(screen.getByRole("searchbox", { name: "Filter recent projects" }), { target: { value: "P9999" } });
    expect(names()).toEqual(["Project 9999"]);
    act(() => {
      fireEvent.change(screen.getByRole("searchbox", { name: "Filter recent projects" }), { target: { value: "" } });
    });
    expect(names().length).toBeLessThan(100);
  });
});
