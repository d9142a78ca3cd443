import { describe, expect, it } from "vitest";
import { scriptBridge } from "../../test/bridge";
import { project } from "../../test/fixtures";
import { useAppStore } from "../../store";
import { homeLoad, startHomeLoad } from "./homeLoad";

describe("Home's lists at start-up", () => {
  it("the first mount takes over the load started with the page; a later mount asks again", async () => {
    let recent = [project()];
    const bridge = scriptBridge({ list_recent_projects: () => recent, list_templates: () => [] });
    startHomeLoad();
    startHomeLoad(); // a second call starts nothing new
    await homeLoad();
    expect(bridge.names().sort()).toEqual(["list_recent_projects", "list_templates"]);
    expect(useAppStore.getState().recentProjects).toEqual([project()]);

    // Back on Home after a project: the lists are read afresh.
    recent = [project({ id: "other" })];
    await homeLoad();
    expect(bridge.names().filter((name) => name === "list_recent_projects")).toHaveLength(2);
    expect(useAppStore.getState().recentProjects.map((p) => p.id)).toEqual(["other"]);
  });
});
