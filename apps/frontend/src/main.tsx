import { Fragment, StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./components/App";
import { startHomeLoad } from "./components/home/homeLoad";
import { ErrorBoundary } from "./components/ui/ErrorBoundary";
import { accountsUi, getClerkClient } from "./lib/accounts/instance";
import { accountsConfigured } from "./lib/accounts/key";
import { pageRestart } from "./lib/shell";
import { readOpenWork, recordOpenWork, restoreAfterRestart } from "./store/pageRestart";
import "./index.css";

// A build with accounts loads the provider's SDK before the first render, so the client and its
// relay exist before any screen runs; a build without them never loads it.
async function start() {
  // The window opens on Home: its lists load while the interface is built. A page started again
  // after its process ended goes on to open what the page before had open.
  startHomeLoad();
  const restart = pageRestart();
  const before = restart ? readOpenWork() : null;
  recordOpenWork();
  if (restart) void restoreAfterRestart(restart, before);
  if (accountsConfigured) {
    try {
      performance.mark("vellora:accounts-load");
      await import("./lib/accounts/boot");
      getClerkClient();
      performance.measure("vellora:accounts-load", "vellora:accounts-load");
    } catch (failure) {
      console.error("accounts are unavailable:", failure);
    }
  }
  // Start-up marks for the benchmarks (bench/accounts_startup.mjs).
  performance.mark("vellora:first-render");
  const Provider = accountsUi()?.Provider ?? Fragment;
  createRoot(document.getElementById("root") as HTMLElement).render(
    <StrictMode>
      <ErrorBoundary area="window">
        <Provider>
          <App />
        </Provider>
      </ErrorBoundary>
    </StrictMode>,
  );
}

void start();
