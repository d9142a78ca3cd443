// The provider's SDK, loaded as a chunk of its own and only by a build with a publishable key.
// It registers how the one client is made (the relay installed first, so the client's very
// first request already goes through it), the provider wrapper of the root, and the account
// area of the toolbar.
import { Clerk } from "@clerk/clerk-js/no-rhc";
import { ClerkProvider } from "@clerk/react";
import { ui } from "@clerk/ui/no-rhc";
import type { ReactNode } from "react";
import { AccountArea } from "../../components/account/AccountArea";
import { useAppStore } from "../../store";
import { onClientTokenStorage } from "./clientToken";
import { afterFapiResponse, beforeFapiRequest } from "./hooks";
import { getClerkClient, registerAccountsUi, registerClerkFactory, type ClerkClient } from "./instance";
import { fapiHostFromKey, publishableKey } from "./key";
import { installFapiRelay } from "./relay";
import { forgetTokenOnSignOut } from "./signOut";

export function createClerkClient(key: string): ClerkClient {
  const host = fapiHostFromKey(key);
  if (host !== null) installFapiRelay(host);
  const clerk = new Clerk(key);
  clerk.__internal_onBeforeRequest(beforeFapiRequest);
  clerk.__internal_onAfterResponse(afterFapiResponse);
  forgetTokenOnSignOut(clerk);
  useAppStore.getState().followAccount(clerk);
  onClientTokenStorage((storage, holdsToken) => {
    if (storage === "memory" && holdsToken) useAppStore.getState().noteTokenKeptInMemory();
  });
  return clerk;
}

const noNavigation = () => {};

// Google sign-in has its own button, so the prebuilt screens show no social buttons and no
// divider line.
const appearance = {
  elements: { socialButtonsRoot: { display: "none" }, dividerRow: { display: "none" } },
};

function Provider({ children }: { children: ReactNode }) {
  return (
    <ClerkProvider
      publishableKey={publishableKey}
      Clerk={getClerkClient() as ClerkClient}
      ui={ui}
      standardBrowser={false}
      telemetry={false}
      routerPush={noNavigation}
      routerReplace={noNavigation}
      appearance={appearance}
    >
      {children}
    </ClerkProvider>
  );
}

registerClerkFactory(() => createClerkClient(publishableKey));
registerAccountsUi({ Provider, AccountArea });
