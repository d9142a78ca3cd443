// Class lists shared by the account controls and dialogs.

/** The small bordered buttons of the signed-out account area. */
export const accountButton =
  "inline-flex h-7 items-center gap-1.5 rounded-md border bg-background px-2 text-xs font-medium text-foreground/90 transition-colors hover:bg-accent disabled:pointer-events-none disabled:opacity-40";

export const fieldLabel = "block text-sm font-medium";

export const textField =
  "mt-1 w-full rounded-md border bg-background px-2.5 py-1.5 text-sm outline-none focus:border-primary";

export const errorLine = "text-xs text-destructive";
