// The phone's account control: the user's picture (or initial) in a round button, and a small
// menu with the user's name, e-mail and "Sign out".
import type { UserResource } from "@clerk/shared/types";
import { LogOut } from "lucide-react";
import { useState } from "react";
import type { ClerkClient } from "../../lib/accounts/instance";

type MenuUser = Pick<UserResource, "username" | "imageUrl"> & {
  primaryEmailAddress?: { emailAddress: string } | null;
};

/** The name the menu shows: the username, else the primary e-mail address, else "Account". */
export function displayName(user: MenuUser | null | undefined): string {
  return user?.username || user?.primaryEmailAddress?.emailAddress || "Account";
}

export function AccountMenu({ clerk, user }: { clerk: ClerkClient; user: MenuUser | null | undefined }) {
  const [open, setOpen] = useState(false);
  const name = displayName(user);
  const email = user?.primaryEmailAddress?.emailAddress;

  return (
    <div className="relative">
      <button
        type="button"
        aria-label="Account"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex size-8 items-center justify-center overflow-hidden rounded-full bg-primary text-sm font-semibold text-white"
      >
        {user?.imageUrl ? (
          <img src={user.imageUrl} alt="" className="size-full object-cover" />
        ) : (
          name.charAt(0).toUpperCase()
        )}
      </button>
      {open && (
        <div role="menu" className="absolute top-full right-0 z-50 mt-1 w-56 rounded-md border bg-card p-1 shadow-lg">
          <div className="px-2 py-1.5">
            <div dir="auto" className="truncate text-sm font-medium">
              {name}
            </div>
            {user?.username && email && <div className="truncate text-xs text-muted-foreground">{email}</div>}
          </div>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setOpen(false);
              void clerk.signOut().catch(() => {});
            }}
            className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-sm hover:bg-accent"
          >
            <LogOut size={14} />
            Sign out
          </button>
        </div>
      )}
    </div>
  );
}
