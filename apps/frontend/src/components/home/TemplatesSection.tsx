import { ExternalLink, FolderHeart, FolderInput } from "lucide-react";
import { useState } from "react";
import * as commands from "../../lib/commands";
import { isPhone, trashName } from "../../lib/platform";
import { confirmBox } from "../../lib/shell";
import type { Template } from "../../lib/types";
import { errorText, mergeClasses } from "../../lib/utils";
import { useAppStore } from "../../store";
import { Tooltip } from "../ui/Tooltip";
import { categoryIcons, myTemplatesCategory, sortCategories } from "./categories";
import { pickFolder } from "./pickFolder";
import { TemplateCard } from "./TemplateCard";
import { smallShadow } from "./surface";

export const allCategory = "All";

/** The tabs: "All", the templates' categories in their order, and "My templates" at the end. */
export function categoryTabs(templates: readonly Template[]): { name: string; count: number }[] {
  const names = sortCategories([...new Set(templates.map((t) => t.category))]);
  if (!names.includes(myTemplatesCategory)) names.push(myTemplatesCategory);
  return [
    { name: allCategory, count: templates.length },
    ...names.map((name) => ({ name, count: templates.filter((t) => t.category === name).length })),
  ];
}

async function addTemplateFromFolder(selectCategory: (category: string) => void) {
  const { loadTemplates, setError, clearOnSuccess } = useAppStore.getState();
  const succeeded = clearOnSuccess();
  try {
    const folder = await pickFolder("Choose a folder to save as a template (its .tex files, images, …)");
    if (folder === null) return;
    const added = await commands.addUserTemplate(folder);
    succeeded();
    await loadTemplates();
    selectCategory(added.category);
  } catch (failure) {
    setError(`Could not add the template: ${errorText(failure)}`);
  }
}

async function openTemplatesFolder() {
  try {
    await commands.openTemplatesDir();
  } catch (failure) {
    useAppStore.getState().setError(errorText(failure));
  }
}

async function deleteTemplate(template: Template) {
  const { loadTemplates, setError, clearOnSuccess } = useAppStore.getState();
  const succeeded = clearOnSuccess();
  try {
    const confirmed = await confirmBox(`Move the template "${template.name}" to the ${trashName}?`, {
      title: "Delete template",
      kind: "warning",
      okLabel: "Delete",
      cancelLabel: "Cancel",
      defaultLabel: "Cancel",
    });
    if (!confirmed) return;
    await commands.deleteUserTemplate(template.id);
    succeeded();
    await loadTemplates();
  } catch (failure) {
    setError(`Could not delete the template: ${errorText(failure)}`);
  }
}

const smallButton =
  `flex items-center gap-1.5 rounded-md border bg-card px-2.5 py-1 text-xs font-medium text-muted-foreground ${smallShadow} transition-colors hover:bg-accent hover:text-foreground`;

export function TemplatesSection() {
  const templates = useAppStore((s) => s.templates);
  const openNewProjectDialog = useAppStore((s) => s.openNewProjectDialog);
  const [selected, setSelected] = useState(allCategory);
  const tabs = categoryTabs(templates);
  const shown = selected === allCategory ? templates : templates.filter((t) => t.category === selected);
  const noUserTemplates = !templates.some((t) => !t.builtin);

  const addButton = (
    <Tooltip content="Copy a folder (e.g. an existing project) into your templates" side="bottom">
      <button type="button" className={smallButton} onClick={() => void addTemplateFromFolder(setSelected)}>
        <FolderInput size={14} /> Add template from folder
      </button>
    </Tooltip>
  );

  return (
    <section aria-labelledby="templates-heading" className="min-w-0">
      <div className="mb-3 flex flex-wrap items-center justify-between gap-2">
        <h2 id="templates-heading" className="text-sm font-semibold">
          Templates
        </h2>
        {!isPhone && (
          <div className="flex gap-2">
            {addButton}
            <Tooltip content="Open the folder where your templates are stored" side="bottom">
              <button type="button" className={smallButton} onClick={() => void openTemplatesFolder()}>
                <ExternalLink size={14} /> Templates folder
              </button>
            </Tooltip>
          </div>
        )}
      </div>

      <div role="tablist" aria-label="Template categories" className="mb-4 flex flex-wrap gap-1.5">
        {tabs.map(({ name, count }) => {
          const Icon = categoryIcons[name];
          const active = name === selected;
          return (
            <button
              key={name}
              type="button"
              role="tab"
              aria-selected={active}
              onClick={() => setSelected(name)}
              className={mergeClasses(
                "flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs font-medium transition-colors",
                active ? "border-primary bg-primary text-primary-foreground" : "bg-card hover:bg-accent",
              )}
            >
              {Icon && <Icon size={12} />}
              <span dir="auto">{name}</span>
              <span className={active ? "opacity-75" : "text-muted-foreground"}>{count}</span>
            </button>
          );
        })}
      </div>

      {selected === myTemplatesCategory && noUserTemplates ? (
        <div className="flex flex-col items-center rounded-lg border border-dashed px-6 py-10 text-center">
          <FolderHeart size={40} className="text-muted-foreground/60" />
          <p className="mt-3 text-sm font-medium">No templates of your own yet</p>
          <p className="mt-1 max-w-md text-xs text-muted-foreground">
            Add a folder containing your .tex files (and images, .bib…), or drop folders into the templates folder. Put{" "}
            <code className="font-mono">{"{{LANGUAGE_SETUP}}"}</code> in the preamble to let the app set up Arabic, French
            and English for you — see README.txt there.
          </p>
          {!isPhone && (
            <div className="mt-4 flex gap-2">
              {addButton}
              <button type="button" className={smallButton} onClick={() => void openTemplatesFolder()}>
                <ExternalLink size={14} /> Open templates folder
              </button>
            </div>
          )}
        </div>
      ) : (
        <div className="grid grid-cols-[repeat(auto-fill,minmax(176px,1fr))] gap-3">
          {shown.map((template) => (
            <TemplateCard
              key={template.id}
              template={template}
              onOpen={() => openNewProjectDialog(template.id)}
              onDelete={template.builtin ? undefined : () => void deleteTemplate(template)}
            />
          ))}
        </div>
      )}
    </section>
  );
}
