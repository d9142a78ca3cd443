// Home and the New project dialog end to end: projects from built-in templates in Arabic and in
// French and from a user template open in the editor and compile; the recent list keeps them
// across a restart.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { answerDialogs, clickButton, editorText, screenshot, startApp, waitFor } from "../lib/app.mjs";

const compileTimeout = 240000;

/** Fills the open dialog and creates the project; waits for its main file in the editor. */
async function createProject(browser, { template, language, name, location }) {
  if (template) await (await browser.$("#np-template")).selectByAttribute("value", template);
  if (language) await (await browser.$(`//button[@role="radio"][contains(., ${JSON.stringify(language)})]`)).click();
  const nameField = await browser.$("#np-name");
  await nameField.clearValue();
  await nameField.setValue(name);
  const locationField = await browser.$("#np-location");
  await locationField.clearValue();
  await locationField.setValue(location);
  await clickButton(browser, "Create project");
  try {
    await waitFor(async () => (await editorText(browser)).includes("\\documentclass"), {
      timeout: 30000,
      what: `the main file of ${name} in the editor`,
    });
  } catch (failure) {
    await screenshot(browser, `failed-create-${name}`);
    throw failure;
  }
}

async function compileAndExpectSuccess(browser) {
  await clickButton(browser, "Compile");
  const badge = await browser.$("[data-testid=compile-badge]");
  await badge.waitForExist({ timeout: compileTimeout });
  const className = await badge.getAttribute("class");
  assert.match(className, /green/, `the compilation failed: ${await badge.getText()}`);
}

async function goHome(browser) {
  await (await browser.$('button[aria-label="Home"]')).click();
  await (await browser.$("//h1[normalize-space(.)='Vellora']")).waitForExist({ timeout: 20000 });
}

describe("home and new projects", () => {
  let app;
  let location;
  before(async () => {
    app = await startApp();
    location = join(app.profile.home, "Projects");
    mkdirSync(location, { recursive: true });
  });
  after(async () => {
    if (app) {
      await app.stop();
      app.profile.remove();
    }
  });

  test("Home shows the templates and the dialog proposes a name", async () => {
    const { browser } = app;
    await (await browser.$("//button[contains(., 'Article')]")).waitForExist({ timeout: 20000 });
    await screenshot(browser, "home");
    await clickButton(browser, "New project");
    await (await browser.$("#np-name")).waitForExist({ timeout: 10000 });
    assert.equal(await (await browser.$("#np-name")).getValue(), "my-article");
    await screenshot(browser, "new-project-dialog");
  });

  test("an Arabic project from a built-in template opens and compiles", async () => {
    const { browser } = app;
    await createProject(browser, { template: "article", language: "العربية", name: "maqala", location });
    await compileAndExpectSuccess(browser);
    await screenshot(browser, "arabic-project-compiled");
    await goHome(browser);
  });

  test("a French project from a built-in template opens and compiles", async () => {
    const { browser } = app;
    await clickButton(browser, "New project");
    await createProject(browser, { template: "report", language: "Français", name: "rapport", location });
    await compileAndExpectSuccess(browser);
    await goHome(browser);
  });

  test("a user template added from a folder creates a project that compiles", async () => {
    const { browser, profile } = app;
    const source = join(profile.home, "my-letter");
    mkdirSync(source, { recursive: true });
    writeFileSync(
      join(source, "letter.tex"),
      "\\documentclass{article}\n\\begin{document}\nDear reader, this letter came from my own template.\n\\end{document}\n",
    );
    answerDialogs(profile, source);
    await clickButton(browser, "Add template from folder");
    const card = await browser.$("//button[contains(., 'my-letter')]");
    await card.waitForExist({ timeout: 20000 });
    await card.click();
    await createProject(browser, { name: "letter-from-template", location });
    await compileAndExpectSuccess(browser);
    await goHome(browser);
  });

  test("the recent list keeps the new projects after a restart", async () => {
    const profile = app.profile;
    await app.stop();
    app = await startApp({ profile });
    const { browser } = app;
    for (const name of ["maqala", "rapport", "letter-from-template"]) {
      await (await browser.$(`//button[contains(., ${JSON.stringify(name)})]`)).waitForExist({ timeout: 20000 });
    }
    await screenshot(browser, "home-after-restart");
  });
});
