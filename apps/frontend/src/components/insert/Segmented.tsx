import { mergeClasses } from "../../lib/utils";

/** A row of mutually exclusive choices drawn as joined buttons. */
export function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: readonly (readonly [T, string])[];
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="inline-flex self-start overflow-hidden rounded-md border text-xs">
      {options.map(([option, text]) => (
        <button
          key={option}
          type="button"
          role="radio"
          aria-checked={option === value}
          onClick={() => onChange(option)}
          className={mergeClasses(
            "border-l px-2 py-1 first:border-l-0 hover:bg-accent",
            option === value && "bg-primary text-primary-foreground hover:bg-primary",
          )}
        >
          {text}
        </button>
      ))}
    </div>
  );
}
