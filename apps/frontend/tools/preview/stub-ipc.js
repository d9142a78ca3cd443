// A stand-in for the shell's bridge, for looking at the interface in a plain browser.
// The query string picks what happens after start: ?scene=home (default), project, errors,
// compiling, refused, narrow (with a narrow window size).
(function () {
  const scene = new URLSearchParams(location.search).get("scene") || "home";
  const root = "/home/user/Documents/Vellora/Thesis";
  const project = {
    id: "2b0c6f0e-8c55-4d5e-9d7a-3f0b3c4a1e11", name: "Thesis", path: root, mainFile: "main.tex",
    createdAt: "2026-12-01T09:00:00.000000Z", updatedAt: "2026-12-13T09:00:00.000000Z",
    lastOpenedAt: "2026-12-13T09:00:00.000000Z",
  };
  const recent = [
    project,
    { ...project, id: "b1", name: "مذكرة تخرج", path: "/home/user/Documents/Vellora/memoire" },
    { ...project, id: "b2", name: "Cours d'analyse", path: "/home/user/Documents/Vellora/analyse" },
  ];
  const entry = (name, isDir) => ({
    name, path: root + "/" + name, isDir, isFile: !isDir,
    extension: isDir || !name.includes(".") ? null : name.split(".").pop(),
  });
  const files = [entry("chapters", true), entry("figures", true), entry("main.tex", false),
    entry("main.pdf", false), entry("references.bib", false)];
  const source = [
    "% !TEX program = xelatex",
    "\\documentclass[12pt]{report}",
    "\\usepackage{fontspec}",
    "\\usepackage{polyglossia}",
    "\\setmainlanguage{french}",
    "\\setotherlanguage{arabic}",
    "",
    "\\title{Analyse des équations différentielles}",
    "\\author{Amina Benali}",
    "",
    "\\begin{document}",
    "\\maketitle",
    "\\chapter{Introduction}",
    "Soit $f : \\mathbb{R} \\to \\mathbb{R}$ une fonction continue.",
    "\\input{chapters/intro}",
    "\\end{document}",
  ].join("\n");
  const engines = [
    { name: "pdfLaTeX", executable: "pdflatex", available: true, version: "pdfTeX 3.141592653" },
    { name: "XeLaTeX", executable: "xelatex", available: true, version: "XeTeX 3.141592653" },
    { name: "LuaLaTeX", executable: "lualatex", available: true, version: "LuaHBTeX 1.16.0" },
  ];
  const failed = {
    success: false, outputPdf: null, log: "", cancelled: false, timedOut: false, durationMs: 812,
    errors: [{ file: root + "/main.tex", line: 14, message: "Undefined control sequence." },
             { file: root + "/chapters/intro.tex", line: 3, message: "Missing $ inserted." }],
    warnings: ["Citation `knuth' undefined"],
    diagnostics: [
      { severity: "error", file: root + "/main.tex", line: 14, message: "Undefined control sequence.", context: null },
      { severity: "error", file: root + "/chapters/intro.tex", line: 3, message: "Missing $ inserted.", context: null },
      { severity: "warning", file: root + "/main.tex", line: null, message: "Citation `knuth' undefined", context: null },
    ],
  };
  const answers = {
    get_settings: () => ({ defaultEngine: "xelatex", fontSize: 14, theme: "light", autoCompile: false,
      autoSave: true, showLineNumbers: true, wordWrap: true, tabSize: 4 }),
    detect_latex_installation: () => ({ engines, miktexPath: "/usr/bin", synctexAvailable: true }),
    list_recent_projects: () => recent,
    list_templates: () => [],
    get_templates_dir: () => "/home/user/.local/share/com.corvane.vellora/templates",
    list_project_files: () => files.filter((f) => f.isFile).map((f) => f.path),
    read_pdf: () => Promise.reject("The preview shows no PDF in this stand-in"),
    open_project: () => project,
    list_directory: () => ({ files, path: root }),
    read_file: (a) => ({ content: source, path: a.path }),
    write_file: (a) => ({ success: true, path: a.path }),
    file_exists: () => true,
    save_settings: () => null,
    cancel_compile: () => true,
    compile_document: () =>
      scene === "compiling" ? new Promise(() => {})
        : scene === "refused" ? Promise.reject("Failed to execute xelatex: No such file or directory (os error 2)")
        : failed,
    "plugin:dialog|open": () => root,
  };
  window.__VELLORA_IPC__ = {
    invoke(cmd, args) {
      const answer = answers[cmd];
      if (!answer) return Promise.reject("Command " + cmd + " not found");
      return Promise.resolve().then(() => answer(args || {}));
    },
    transformCallback() { return 1; },
  };
  // Steps run one after another, each once its element exists.
  const steps = [];
  const step = (selector, act) => steps.push({ selector, act });
  const run = () => {
    if (steps.length === 0) return;
    const { selector } = steps[0];
    const el = typeof selector === "function" ? selector() : document.querySelector(selector);
    if (el && !el.disabled) {
      steps.shift().act(el);
      setTimeout(run, 150);
    } else {
      setTimeout(run, 50);
    }
  };
  if (scene !== "home") {
    const openFolder = () => [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Open folder"));
    step(openFolder, (el) => el.click());
    // The editor's own view: an edit through it counts as typing.
    step(".cm-content", (content) => {
      const view = content.cmView?.rootView?.view ?? content.cmView?.view;
      if (view) view.dispatch({ changes: { from: view.state.doc.length, insert: "\n% edited" } });
    });
    if (scene !== "project") step("header button.bg-primary", (el) => el.click());
  }
  setTimeout(run, 50);
})();
