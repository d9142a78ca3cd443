/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The built files are compiled into the executable and served from app://localhost/, so
// everything is emitted under /assets with absolute paths and nothing is inlined as a script.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  // The identity provider's SDK is embedded whole: its code paths that would fetch its scripts
  // from the provider's servers are compiled out.
  define: {
    __BUILD_DISABLE_RHC__: "true",
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        // The bridge module stays a file of its own so that the page's start modules name it.
        manualChunks(id) {
          if (id.endsWith("/src/lib/core.ts")) return "core";
          return undefined;
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // Component tests mount real editors and dialogs; on a busy two-core machine one can take
    // several seconds, so a test fails on its assertions, not on the clock.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
