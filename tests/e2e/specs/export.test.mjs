// The phone's "Keep a copy?" dialog on the real program, the window told it is a phone (a phone's
// user agent): a press of Save opens it, and the save dialog's scripted answers decide where the
// project's ZIP archive and its compiled PDF go; both are read back. A cancelled save dialog
// writes nothing; a file named .pdf that is not a PDF is refused in the dialog with a text that
// says so.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { answerDialogs, clickButton, closeApp, invoke, openFileName, screenshot, startApp, textOf, waitFor, waitGone } from "../lib/app.mjs";

const phone = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile";
const compileTimeout = 240000;
const dialog = '//div[@role="dialog"]';

/** The archive's entries and their texts, read with Python's zipfile. */
function readZip(file) {
  const script =
    "import json, sys, zipfile\n" +
    "z = zipfile.ZipFile(sys.argv[1])\n" +
    "print(json.dumps({n: z.read(n).decode('latin-1') for n in z.namelist() if not n.endswith('/')}))\n";
  return JSON.parse(execFileSync("python3", ["-c", script, file], { encoding: "utf8" }));
}

/** The project's files as the archive names them: every one not hidden, with "/" between folders. */
function projectFiles(root, prefix = "") {
  return readdirSync(join(root, prefix), { withFileTypes: true })
    .filter((entry) => !entry.name.startsWith("."))
    .flatMap((entry) => {
      const name = prefix === "" ? entry.name : `${prefix}/${entry.name}`;
      return entry.isDirectory() ? projectFiles(root, name) : [name];
    });
}

async function choose(browser, title) {
  const button = await browser.$(`${dialog}//button[.//span[normalize-space(.)=${JSON.stringify(title)}]]`);
  await button.waitForClickable({ timeout: 20000 });
  await button.click();
}

const statusLine = (browser) => textOf(browser, `${dialog}//p[@role="status"]`);

describe("the phone's export dialog", () => {
  let app;
  let copies;
  let project;

  before(async () => {
    copies = mkdtempSync(join(tmpdir(), "vellora-export-"));
    app = await startApp({ env: { VELLORA_AUTOMATION_USER_AGENT: phone } });
  });

  after(async () => {
    await closeApp(app);
    if (copies) rmSync(copies, { recursive: true, force: true });
  });

  test("Save offers a copy; the ZIP and the PDF are written where the save dialog says", async () => {
    const { browser, profile } = app;
    // Phones create projects in the default projects folder.
    await clickButton(browser, "New project");
    const nameField = await browser.$("#np-name");
    await nameField.waitForDisplayed({ timeout: 20000 });
    await nameField.clearValue();
    await nameField.setValue("Field notes week 1");
    await clickButton(browser, "Create project");
    await waitFor(async () => (await openFileName(browser)) === "main.tex", { timeout: 30000, what: "the new project" });
    const recent = await invoke(browser, "list_recent_projects");
    assert.ok(recent.ok, recent.reason);
    project = recent.value[0].path;

    // Before a compilation there is no PDF to keep.
    await (await browser.$('button[aria-label="Save"]')).click();
    await (await browser.$(`${dialog}//h2[normalize-space(.)="Saved. Keep a copy?"]`)).waitForDisplayed({ timeout: 20000 });
    await screenshot(browser, "export-phone-dialog");
    await choose(browser, "PDF only");
    await waitFor(async () => (await textOf(browser, `${dialog}//p[@role="alert"]`)) === "There is no PDF yet. Compile the document first.",
      { what: "the missing PDF's error" });
    await clickButton(browser, "Not now");
    await waitGone(browser, dialog, { what: "the export dialog" });

    await clickButton(browser, "Compile");
    await waitFor(async () => existsSync(join(project, "main.pdf")), { timeout: compileTimeout, what: "the PDF" });
    await (await browser.$("[data-testid=compile-badge]")).waitForExist({ timeout: compileTimeout });

    await (await browser.$('button[aria-label="Save"]')).click();
    await (await browser.$(dialog)).waitForDisplayed({ timeout: 20000 });
    assert.match(await textOf(browser, dialog), /PDF onlymain\.pdf/);

    // A cancelled save dialog writes nothing and is no error.
    answerDialogs(profile, null);
    await choose(browser, "Project as ZIP");
    const notNow = await browser.$(`${dialog}//button[normalize-space(.)="Not now"]`);
    await notNow.waitForClickable({ timeout: 20000 });
    assert.equal(await statusLine(browser), null);
    assert.equal(await textOf(browser, `${dialog}//p[@role="alert"]`), null);

    const zip = join(copies, "Field notes week 1.zip");
    answerDialogs(profile, zip);
    await choose(browser, "Project as ZIP");
    await waitFor(async () => /^Saved the project as ZIP \(\d+(\.\d)? (B|KB|MB)\)\.$/.test((await statusLine(browser)) ?? ""),
      { what: "the ZIP to be saved" });
    const entries = readZip(zip);
    // Every file of the project but the compiler's by-products (the log, the aux file...).
    const byProduct = /\.(aux|log|out|synctex\.gz|fls|fdb_latexmk|toc)$/;
    assert.ok(projectFiles(project).some((name) => byProduct.test(name)), "the compilation left its by-products");
    assert.deepEqual(Object.keys(entries).sort(), projectFiles(project).filter((name) => !byProduct.test(name)).sort());
    for (const name of Object.keys(entries)) {
      assert.equal(entries[name], readFileSync(join(project, name), "latin1"), `${name} in the archive`);
    }
    assert.ok(entries["main.pdf"]?.startsWith("%PDF-"), "the archive holds the compiled PDF");
    await screenshot(browser, "export-phone-zip-saved");

    const pdf = join(copies, "notes.pdf");
    answerDialogs(profile, pdf);
    await choose(browser, "PDF only");
    await waitFor(async () => /^Saved the PDF \(\d+ KB\)\.$/.test((await statusLine(browser)) ?? ""), { what: "the PDF to be saved" });
    assert.deepEqual(readFileSync(pdf), readFileSync(join(project, "main.pdf")));
    await screenshot(browser, "export-phone-pdf-saved");

    await clickButton(browser, "Done");
    await waitGone(browser, dialog, { what: "the export dialog" });
  });

  test("a main.pdf that is not a PDF is refused in the dialog, and nothing is written", async () => {
    const { browser, profile } = app;
    writeFileSync(join(project, "main.pdf"), "<!DOCTYPE html>\n<html><body>Not a PDF</body></html>\n");
    await (await browser.$('button[aria-label="Save"]')).click();
    await (await browser.$(dialog)).waitForDisplayed({ timeout: 20000 });
    const pdf = join(copies, "not-a-pdf.pdf");
    answerDialogs(profile, pdf);
    await choose(browser, "PDF only");
    const refusal = "'main.pdf' is not a PDF file (it does not begin with %PDF-), so it was not saved";
    await waitFor(async () => (await textOf(browser, `${dialog}//p[@role="alert"]`)) === refusal, {
      what: "the refusal in the dialog",
    });
    assert.equal(await statusLine(browser), null);
    assert.ok(!existsSync(pdf));
    await screenshot(browser, "export-phone-not-a-pdf");
    await clickButton(browser, "Not now");
    await waitGone(browser, dialog, { what: "the export dialog" });
  });
});
