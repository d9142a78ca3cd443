import { Trash2 } from "lucide-react";
import { trashName } from "../../lib/platform";
import type { Template } from "../../lib/types";
import { mergeClasses } from "../../lib/utils";
import { MixedDirectionText } from "../ui/MixedDirectionText";
import { Tooltip } from "../ui/Tooltip";
import { availableLanguages, languageOptions } from "./languages";
import { smallShadow } from "./surface";

const lineWidths = [92, 78, 86, 64, 88, 52];

/** A drawn miniature page: landscape with a coloured top bar for slides, portrait otherwise. */
export function TemplateThumbnail({ template }: { template: Template }) {
  const slides = template.category === "Presentations";
  const languages = availableLanguages(template);
  const rightToLeft = languages.length === 1 && languages[0] === "ar";
  const lineCount = template.id === "blank" ? 0 : slides ? 3 : 6;
  const titled = template.id !== "blank" && !slides;
  return (
    <div
      className={mergeClasses(
        `relative flex flex-col gap-[5px] overflow-hidden rounded-[3px] border bg-white p-2 ${smallShadow} transition-transform group-hover:-translate-y-0.5`,
        slides ? "h-16 w-[104px] pt-3" : "h-24 w-[72px]",
        rightToLeft ? "items-end" : "items-start",
      )}
    >
      {slides && <div className="absolute inset-x-0 top-0 h-1.5 bg-primary" />}
      {titled && <div className="mb-1 h-1.5 w-[60%] self-center rounded-full bg-slate-700" />}
      {Array.from({ length: lineCount }, (_, i) => (
        <div
          key={i}
          className={mergeClasses(
            "h-1 rounded-full",
            i === 2 && template.category !== "General" ? "bg-primary/70" : "bg-slate-200",
          )}
          style={{ width: `${lineWidths[i % lineWidths.length]}%` }}
        />
      ))}
    </div>
  );
}

function LanguageBadges({ template }: { template: Template }) {
  const badge = "rounded-full bg-muted px-2 py-0.5 text-[11px] text-muted-foreground";
  if (!template.configurableLanguages) return <span className={badge}>Copied as is</span>;
  if (template.variants.some((variant) => variant.language === null)) return <span className={badge}>Any language</span>;
  return (
    <>
      {availableLanguages(template).map((code) => {
        const option = languageOptions.find((o) => o.code === code)!;
        return (
          <span key={code} dir={option.rtl ? "rtl" : "ltr"} className={badge}>
            {option.native}
          </span>
        );
      })}
    </>
  );
}

export function TemplateCard({
  template,
  onOpen,
  onDelete,
}: {
  template: Template;
  onOpen: () => void;
  onDelete?: () => void;
}) {
  const description =
    template.description !== "" ? template.description : template.builtin ? "" : template.files.slice(0, 3).join(", ");
  return (
    <div className="group relative">
      <button
        type="button"
        onClick={onOpen}
        className={`flex h-full w-full flex-col overflow-hidden rounded-lg border bg-card text-left ${smallShadow} transition-colors hover:border-primary/50 hover:shadow-md`}
      >
        <div className="flex h-[104px] w-full items-center justify-center bg-muted/70">
          <TemplateThumbnail template={template} />
        </div>
        <div className="flex flex-1 flex-col gap-1 p-3">
          <span dir="auto" className="line-clamp-2 text-sm font-medium break-words">
            {template.name}
          </span>
          <MixedDirectionText text={description} className="line-clamp-2 min-h-[2lh] text-xs text-muted-foreground" />
          <span className="mt-1 flex flex-wrap gap-1">
            <LanguageBadges template={template} />
          </span>
        </div>
      </button>
      {onDelete && (
        <span className="absolute top-1.5 right-1.5 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
          <Tooltip content={`Move this template to the ${trashName}`} side="left">
            <button
              type="button"
              aria-label={`Delete template ${template.name}`}
              onClick={onDelete}
              className={`rounded bg-card/90 p-1 text-muted-foreground ${smallShadow} hover:text-destructive`}
            >
              <Trash2 size={14} />
            </button>
          </Tooltip>
        </span>
      )}
    </div>
  );
}
