// The one line under a control that says how its last run went: green with a check when it
// went through, in the destructive colour with a cross when it failed.
import { CheckCircle2, XCircle } from "lucide-react";

export function OutcomeLine({
  ok,
  text,
  iconSize,
  className = "",
}: {
  ok: boolean;
  text: string;
  iconSize: number;
  className?: string;
}) {
  const Icon = ok ? CheckCircle2 : XCircle;
  return (
    <p
      role={ok ? "status" : "alert"}
      className={`flex items-center gap-1.5 text-xs ${ok ? "text-green-600" : "text-destructive"} ${className}`}
    >
      <Icon size={iconSize} className="shrink-0" />
      <span dir="auto" className={ok ? undefined : "break-all"}>
        {text}
      </span>
    </p>
  );
}
