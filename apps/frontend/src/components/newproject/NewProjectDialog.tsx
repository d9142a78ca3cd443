// The New project dialog: template, languages, name and parent folder; creates the project and
// remembers the folder and languages for next time.
import * as Dialog from "@radix-ui/react-dialog";
import { Check, FolderOpen, Languages } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import * as commands from "../../lib/commands";
import { isPhone } from "../../lib/platform";
import { openDialog } from "../../lib/shell";
import type { Language, Template } from "../../lib/types";
import { errorText, mergeClasses } from "../../lib/utils";
import { useAppStore } from "../../store";
import { sortCategories } from "../home/categories";
import { availableLanguages, languageOptions, nativeLanguageName } from "../home/languages";
import { plainButton, SubmitButton } from "../ui/buttons";
import { DialogCloseButton, ModalDialog } from "../ui/ModalDialog";
import { Tooltip } from "../ui/Tooltip";
import {
  defaultProjectName,
  engineForLanguages,
  joinLocation,
  nameProblem,
  readStoredLanguages,
  readStoredLocation,
  storeCreation,
  variantFor,
} from "./newProject";

const allLanguages = languageOptions.map((option) => option.code);

async function initialLocation(): Promise<string> {
  if (!isPhone) {
    const stored = readStoredLocation();
    if (stored) return stored;
  }
  try {
    return await commands.defaultProjectsDir();
  } catch {
    return "";
  }
}

/** The main language, or the template's first offered one when it does not offer that. */
function offeredMain(template: Template | undefined, main: Language): Language {
  if (!template) return main;
  const offered = availableLanguages(template);
  return offered.includes(main) ? main : (offered[0] ?? main);
}

function groupedTemplates(templates: readonly Template[]) {
  return sortCategories([...new Set(templates.map((t) => t.category))]).map((category) => ({
    category,
    templates: templates.filter((t) => t.category === category),
  }));
}

function EngineNote({ main, used }: { main: Language; used: Language[] }) {
  const engine = engineForLanguages(used);
  const others = [...new Set(used.filter((code) => code !== main))].map(nativeLanguageName);
  return (
    <p className="text-xs text-muted-foreground">
      Compiles with <strong className="text-foreground">{engine === "xelatex" ? "XeLaTeX" : "pdfLaTeX"}</strong>
      {engine === "xelatex" ? " (needed for Arabic) with polyglossia and the Amiri font." : " with babel."}
      {others.length > 0 && ` Write the other languages inside their environment (commented in the preamble): ${others.join(", ")}.`}
    </p>
  );
}

export function NewProjectDialog() {
  const dialog = useAppStore((s) => s.newProjectDialog);
  const templates = useAppStore((s) => s.templates);
  const closeNewProjectDialog = useAppStore((s) => s.closeNewProjectDialog);

  const [templateId, setTemplateId] = useState("article");
  const [nameText, setNameText] = useState("");
  const [nameEdited, setNameEdited] = useState(false);
  const [location, setLocation] = useState("");
  const [main, setMain] = useState<Language>("ar");
  const [others, setOthers] = useState<Language[]>([]);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const template = useMemo(() => templates.find((t) => t.id === templateId), [templates, templateId]);

  // Opening, and a new template asked for while open.
  useEffect(() => {
    if (!dialog.open) return;
    const store = useAppStore.getState();
    if (store.templates.length === 0) void store.loadTemplates();
    const stored = readStoredLanguages();
    const id = dialog.templateId ?? "article";
    setTemplateId(id);
    // The stored language may not suit this template, even when it is the one of last time.
    setMain(offeredMain(store.templates.find((t) => t.id === id), stored.main));
    setOthers(stored.others);
    setNameEdited(false);
    setError(null);
    setCreating(false);
    let live = true;
    void initialLocation().then((text) => {
      if (live) setLocation(text);
    });
    return () => {
      live = false;
    };
  }, [dialog.open, dialog.templateId]);

  // A different template (or the templates arriving): propose its name and fit the language.
  const nameEditedRef = useRef(nameEdited);
  nameEditedRef.current = nameEdited;
  useEffect(() => {
    if (!nameEditedRef.current) setNameText(defaultProjectName(template));
    if (template) setMain((current) => offeredMain(template, current));
  }, [template]);

  const offered = template ? availableLanguages(template) : allLanguages;
  const variant = variantFor(template, main);
  const required = variant?.requiredLanguages ?? [];
  const configurable = template?.configurableLanguages ?? true;
  const chosenOthers = others.filter((code) => code !== main);
  const used: Language[] = [main, ...chosenOthers, ...required];
  const trimmedName = nameText.trim();
  const problem = nameProblem(trimmedName);
  const fullPath = joinLocation(location, trimmedName);
  const canCreate = problem === null && location !== "" && template !== undefined && !creating;

  const toggleOther = (code: Language) =>
    setOthers((current) => (current.includes(code) ? current.filter((c) => c !== code) : [...current, code]));

  const browse = async () => {
    try {
      const answer = await openDialog({
        directory: true,
        multiple: false,
        title: "Where to create the project",
        ...(location !== "" ? { defaultPath: location } : {}),
      });
      if (typeof answer === "string") setLocation(answer);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!canCreate) return;
    setCreating(true);
    setError(null);
    const created = await useAppStore.getState().createProject({
      name: trimmedName,
      path: fullPath,
      template: templateId,
      language: main,
      otherLanguages: chosenOthers,
    });
    setCreating(false);
    if (created) {
      storeCreation(location, { main, others: chosenOthers });
      closeNewProjectDialog();
    } else {
      const store = useAppStore.getState();
      setError(store.error);
      store.setError(null);
    }
  };

  return (
    <ModalDialog
      open={dialog.open}
      onOpenChange={(open) => {
        if (!open && !creating) closeNewProjectDialog();
      }}
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        document.getElementById("np-name")?.focus();
      }}
      className="flex max-h-[90vh] w-[560px] flex-col p-0"
    >
      <form onSubmit={(event) => void submit(event)} className="flex min-h-0 flex-1 flex-col">
        <div className="flex items-start justify-between gap-4 border-b px-5 py-4">
          <div>
            <Dialog.Title className="text-base font-semibold">New project</Dialog.Title>
            <Dialog.Description className="mt-0.5 text-xs text-muted-foreground">
              A folder is created with the template's files, set up for your languages.
            </Dialog.Description>
          </div>
          <DialogCloseButton disabled={creating} />
        </div>

        <div className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto px-5 py-4">
          <label className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">Template</span>
            <select
              id="np-template"
              value={templateId}
              onChange={(event) => setTemplateId(event.target.value)}
              className="rounded-md border bg-background px-2.5 py-1.5 text-sm outline-none focus:border-primary"
            >
              {templates.length === 0 ? (
                <option value="article">Article</option>
              ) : (
                groupedTemplates(templates).map((group) => (
                  <optgroup key={group.category} label={group.category}>
                    {group.templates.map((t) => (
                      <option key={t.id} value={t.id}>
                        {t.name}
                      </option>
                    ))}
                  </optgroup>
                ))
              )}
            </select>
            {template?.description && (
              <span dir="auto" className="text-xs text-muted-foreground">
                {template.description}
              </span>
            )}
          </label>

          <fieldset className="flex flex-col gap-2.5">
            <legend className="mb-1.5 flex items-center gap-1.5 text-sm font-medium">
              <Languages size={14} className="text-muted-foreground" /> Writing language
            </legend>
            {configurable ? (
              <>
                <div role="radiogroup" aria-label="Main language" className="grid grid-cols-3 gap-2">
                  {languageOptions.map((option) => {
                    const disabled = !offered.includes(option.code);
                    const selected = option.code === main;
                    const button = (
                      <button
                        type="button"
                        role="radio"
                        aria-checked={selected}
                        disabled={disabled}
                        onClick={() => setMain(option.code)}
                        className={mergeClasses(
                          "flex w-full flex-col items-center rounded-md border px-2 py-2 transition-colors disabled:cursor-not-allowed disabled:opacity-40",
                          selected ? "border-primary bg-primary/10 text-primary" : "hover:bg-accent",
                        )}
                      >
                        <span dir={option.rtl ? "rtl" : "ltr"} className="text-sm font-medium">
                          {option.native}
                        </span>
                        <span className="text-[11px] text-muted-foreground">main language</span>
                      </button>
                    );
                    return disabled ? (
                      <Tooltip key={option.code} content="This template is not available in this language" side="bottom">
                        <span className="w-full">{button}</span>
                      </Tooltip>
                    ) : (
                      <span key={option.code}>{button}</span>
                    );
                  })}
                </div>
                <div className="flex flex-wrap items-center gap-2">
                  <span className="text-xs text-muted-foreground">Mix in other languages</span>
                  {languageOptions
                    .filter((option) => option.code !== main)
                    .map((option) => {
                      const isRequired = required.includes(option.code);
                      const checked = isRequired || chosenOthers.includes(option.code);
                      return (
                        <button
                          key={option.code}
                          type="button"
                          role="checkbox"
                          aria-checked={checked}
                          disabled={isRequired}
                          onClick={() => toggleOther(option.code)}
                          className={mergeClasses(
                            "flex items-center gap-1.5 rounded-full border px-2.5 py-0.5 text-xs transition-colors disabled:cursor-not-allowed",
                            checked ? "border-primary bg-primary/10 text-primary" : "hover:bg-accent",
                          )}
                        >
                          {checked && <Check size={12} />}
                          <span dir={option.rtl ? "rtl" : "ltr"}>{option.native}</span>
                          {isRequired && <span className="text-muted-foreground">(used by the template)</span>}
                        </button>
                      );
                    })}
                </div>
                <EngineNote main={main} used={used} />
              </>
            ) : (
              <p className="text-xs text-muted-foreground">
                This template sets up its own languages and is copied as is. Add{" "}
                <code className="font-mono">{"{{LANGUAGE_SETUP}}"}</code> to its preamble to choose languages here.
              </p>
            )}
          </fieldset>

          <label className="flex flex-col gap-1.5">
            <span className="text-sm font-medium">Project name</span>
            <input
              id="np-name"
              dir="auto"
              spellCheck={false}
              autoComplete="off"
              value={nameText}
              onChange={(event) => {
                setNameText(event.target.value);
                setNameEdited(true);
              }}
              className="selectable rounded-md border bg-background px-2.5 py-1.5 text-sm outline-none focus:border-primary"
            />
            {nameEdited && problem && <span className="text-xs text-destructive">{problem}</span>}
          </label>

          {!isPhone && (
            <div className="flex flex-col gap-1.5">
              <label htmlFor="np-location" className="text-sm font-medium">
                Location
              </label>
              <div className="flex gap-2">
                <input
                  id="np-location"
                  dir="ltr"
                  spellCheck={false}
                  autoComplete="off"
                  value={location}
                  onChange={(event) => setLocation(event.target.value)}
                  className="selectable min-w-0 flex-1 rounded-md border bg-background px-2.5 py-1.5 text-sm outline-none focus:border-primary"
                />
                <button
                  type="button"
                  onClick={() => void browse()}
                  className="flex items-center gap-1.5 rounded-md border bg-card px-3 py-1.5 text-sm hover:bg-accent"
                >
                  <FolderOpen size={14} /> Browse…
                </button>
              </div>
              {trimmedName !== "" && location !== "" && (
                <span dir="ltr" title={fullPath} className="truncate text-xs text-muted-foreground">
                  {fullPath}
                </span>
              )}
            </div>
          )}

          {error && (
            <p role="alert" className="rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive">
              {error}
            </p>
          )}
        </div>

        <div className="flex justify-end gap-2 border-t px-5 py-3">
          <button type="button" disabled={creating} onClick={() => closeNewProjectDialog()} className={plainButton}>
            Cancel
          </button>
          <SubmitButton busy={creating} disabled={!canCreate}>
            Create project
          </SubmitButton>
        </div>
      </form>
    </ModalDialog>
  );
}
