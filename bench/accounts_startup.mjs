// How much the identity provider's SDK costs the start of the interface: the real program is
// started several times without a publishable key and with one (against the provider stand-in),
// and the page reports when its first render began (after the page's own start) and how long
// loading the SDK took before it. Not a test: it prints figures. Run it through
// bench/accounts_startup.sh.
import { closeApp, createProfile, startApp } from "../tests/e2e/lib/app.mjs";
import { startProviders, startSessionBus } from "../tests/e2e/lib/accounts.mjs";

const runs = Number(process.argv[2] ?? 5);

async function measure(env) {
  const app = await startApp({ profile: createProfile(), env });
  try {
    await (await app.browser.$('button[aria-label="Settings"]')).waitForExist({ timeout: 60000 });
    return await app.browser.execute(() => {
      const render = performance.getEntriesByName("vellora:first-render", "mark")[0];
      const sdk = performance.getEntriesByName("vellora:accounts-load", "measure")[0];
      return { render: render ? render.startTime : null, sdk: sdk ? sdk.duration : null };
    });
  } finally {
    await closeApp(app);
  }
}

const median = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : null;
};

const providers = await startProviders();
const bus = startSessionBus({ keyring: true });
try {
  for (const [label, env] of [
    ["without a key", {}],
    ["with a key", { ...providers.env, ...bus.env }],
  ]) {
    const figures = [];
    for (let i = 0; i < runs; i++) figures.push(await measure(env));
    const show = (values) => values.map((v) => (v === null ? "-" : v.toFixed(0))).join(", ");
    const renders = figures.map((f) => f.render);
    const sdk = figures.map((f) => f.sdk);
    console.log(
      `${label}: first render at ${median(renders)?.toFixed(0)} ms (median of ${runs} starts: ${show(renders)}); ` +
        `SDK loading ${median(sdk) === null ? "none" : `${median(sdk).toFixed(0)} ms (${show(sdk)})`}`,
    );
  }
} finally {
  providers.stop();
  bus.stop();
}
