// The one provider client of the page, in a slot every part of the interface can read without
// loading the provider's SDK. The SDK itself is a chunk of its own, loaded at start only by a
// build that has a publishable key (see ./boot.tsx); that chunk registers how the client is made,
// and the root render calls `getClerkClient` once before the first render, so the client and its
// relay exist before any screen runs.
import type { Clerk } from "@clerk/clerk-js";
import type { ComponentType, ReactNode } from "react";

export type ClerkClient = Clerk;

let client: ClerkClient | null = null;
let create: (() => ClerkClient) | null = null;

/** Registered by the SDK chunk: makes the client (relay and request hooks included). */
export function registerClerkFactory(factory: () => ClerkClient) {
  create = factory;
}

/** The page's provider client: made by the first call, the same one afterwards; null in a build
 * without accounts. */
export function getClerkClient(): ClerkClient | null {
  if (client === null && create !== null) client = create();
  return client;
}

/** What the SDK chunk gives the interface: the provider wrapper of the root and the account
 * area of the toolbar (which needs the provider's hooks). */
export interface AccountsUi {
  Provider: ComponentType<{ children: ReactNode }>;
  AccountArea: ComponentType;
}

let ui: AccountsUi | null = null;

export function registerAccountsUi(value: AccountsUi) {
  ui = value;
}

/** Null until the SDK chunk has loaded; always null without accounts. */
export function accountsUi(): AccountsUi | null {
  return ui;
}

/** Tests only. */
export function resetAccountsForTests() {
  client = null;
  create = null;
  ui = null;
}
