import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ClerkClient } from "../../lib/accounts/instance";
import { deferred, scriptBridge, settle, type Handler } from "../../test/bridge";
import { AccountControls } from "./AccountControls";
import { AccountMenu, displayName } from "./AccountMenu";
import { authErrorText, usernameFromEmail } from "./authText";
import { SignedOutControls } from "./SignedOutControls";
import { SignInDialog, canSignIn, canSignUp, canVerify, codeDigits } from "./SignInDialog";

// Rendering dialogs can take seconds on a busy machine; a test that times out midway would leave
// its screen behind for the next ones.
vi.setConfig({ testTimeout: 60_000 });

vi.mock("@clerk/react", () => ({
  SignInButton: ({ children }: { children: unknown }) => children,
}));

const returnLink = (nonce?: string) =>
  nonce === undefined ? "vellora://oauth-callback" : `vellora://oauth-callback?rotating_token_nonce=${nonce}`;

/** A provider client whose sign-in and sign-up answer what each test scripts. */
function fakeClerk() {
  const signIn = {
    create: vi.fn(),
    attemptFirstFactor: vi.fn(),
    attemptSecondFactor: vi.fn(),
  };
  const signUp = { create: vi.fn(), attemptEmailAddressVerification: vi.fn() };
  const clerk = {
    client: { signIn, signUp },
    setActive: vi.fn(async () => {}),
    signOut: vi.fn(async () => {}),
    buildSignInUrl: vi.fn(() => "https://accounts.example.test/sign-in"),
  };
  return { clerk, asClient: clerk as unknown as ClerkClient, signIn, signUp };
}

/** The bridge with the shell calls the Google sign-in makes; `deliver` plays a second start. */
function shellBridge(extra: Record<string, Handler> = {}, startLinks: string[] | null = null) {
  let handler: ((payload: unknown) => void) | null = null;
  const bridge = scriptBridge({
    "plugin:opener|open_url": () => null,
    "plugin:deep-link|get_current": () => startLinks,
    "plugin:event|listen": () => 7,
    "plugin:event|unlisten": () => null,
    ...extra,
  });
  window.__VELLORA_IPC__!.transformCallback = (callback) => {
    handler = callback;
    return 1;
  };
  const deliver = async (links: string[]) => {
    await act(async () => {
      handler?.({ event: "deep-link://new-url", id: 7, payload: links });
      await settle();
    });
  };
  return { bridge, deliver };
}

async function click(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
    await settle();
  });
}

async function type(element: HTMLElement, value: string) {
  await act(async () => {
    fireEvent.change(element, { target: { value } });
    await settle();
  });
}

afterEach(() => {
  cleanup();
  delete window.__VELLORA_IPC__;
});

describe("authErrorText", () => {
  it.each([
    ["the first entry's long message", { errors: [{ longMessage: "Long", message: "Short" }], message: "Own" }, "Long"],
    ["else that entry's message", { errors: [{ message: "Short" }], message: "Own" }, "Short"],
    ["else the error's own message", { errors: [], message: "Own" }, "Own"],
    ["else the error as text", "plain text", "plain text"],
    ["an Error", new Error("failed"), "failed"],
  ])("%s", (_, error, text) => {
    expect(authErrorText(error)).toBe(text);
  });
});

describe("usernameFromEmail", () => {
  it.each([
    ["First.Last+tex@example.org", "first_last_tex"],
    ["__a..b__@x", "a_b"],
    ["o'neil-jr@x", "o_neil-jr"],
    ["é@x", ""],
    [`${"abcdefghij".repeat(4)}@x`, "abcdefghij".repeat(3) + "ab"],
    [null, ""],
  ])("%s proposes %j", (email, username) => {
    expect(usernameFromEmail({ emailAddress: email })).toBe(username);
  });
});

describe("sign-in dialog rules", () => {
  it.each([
    ["12ab", "12"],
    ["123456789", "12345678"],
    ["12 34-56", "123456"],
  ])("the code field keeps the digits of %j", (typed, kept) => {
    expect(codeDigits(typed)).toBe(kept);
  });

  it.each([
    [canSignIn(false, " a ", "p"), true],
    [canSignIn(false, "  ", "p"), false],
    [canSignIn(false, "a", ""), false],
    [canSignIn(true, "a", "p"), false],
    [canSignUp(false, "a@b", "1234567"), false],
    [canSignUp(false, "a@b", "12345678"), true],
    [canSignUp(false, " ", "12345678"), false],
    [canVerify(false, "123"), false],
    [canVerify(false, "1234"), true],
    [canVerify(true, "1234"), false],
  ])("rule %#", (enabled, expected) => {
    expect(enabled).toBe(expected);
  });
});

describe("Google sign-in", () => {
  function googleSignIn(reload: ReturnType<typeof vi.fn>) {
    return {
      firstFactorVerification: { externalVerificationRedirectURL: new URL("https://accounts.google.test/o?x=1") },
      reload,
    };
  }

  async function startGoogle(fake: ReturnType<typeof fakeClerk>, reload = vi.fn()) {
    fake.signIn.create.mockResolvedValue(googleSignIn(reload));
    await click(screen.getByRole("button", { name: "Google" }));
    return reload;
  }

  it("opens the provider's address in the browser and waits, until cancelled", async () => {
    const fake = fakeClerk();
    const { bridge } = shellBridge();
    render(<SignedOutControls clerk={fake.asClient} phone />);
    await startGoogle(fake);
    expect(fake.signIn.create).toHaveBeenCalledWith({ strategy: "oauth_google", redirectUrl: "vellora://oauth-callback" });
    expect(bridge.argsOf("plugin:opener|open_url")).toEqual([{ url: "https://accounts.google.test/o?x=1" }]);
    const waiting = screen.getByRole("button", { name: "Cancel Google sign-in" });
    expect(waiting.textContent).toContain("Waiting for browser…");
    await click(waiting);
    expect(screen.getByRole("button", { name: "Google" })).toBeTruthy();
  });

  it.each([
    ["the return link comes second in the list", ["vellora://open/x", returnLink("n1")], "n1"],
    ["the return link has no nonce", [returnLink()], undefined],
  ])("finishes when %s", async (_, links, nonce) => {
    const fake = fakeClerk();
    const { deliver } = shellBridge();
    render(<SignedOutControls clerk={fake.asClient} phone />);
    const reload = await startGoogle(fake, vi.fn(async () => ({ status: "complete", createdSessionId: "sess_1" })));
    await deliver(links);
    expect(reload).toHaveBeenCalledWith({ rotatingTokenNonce: nonce });
    expect(fake.clerk.setActive).toHaveBeenCalledWith({ session: "sess_1" });
    expect(screen.getByRole("button", { name: "Google" })).toBeTruthy();
  });

  it("ignores links of another path, a link after cancel, and a second delivery of the same link", async () => {
    const fake = fakeClerk();
    const { deliver } = shellBridge();
    render(<SignedOutControls clerk={fake.asClient} phone />);
    const reload = await startGoogle(fake, vi.fn(async () => ({ status: "complete", createdSessionId: "s" })));
    await deliver(["vellora://other?rotating_token_nonce=n"]);
    expect(reload).not.toHaveBeenCalled();
    await deliver([returnLink("n")]);
    await deliver([returnLink("n")]);
    expect(reload).toHaveBeenCalledTimes(1);

    const reloadAfterCancel = await startGoogle(fake, vi.fn());
    await click(screen.getByRole("button", { name: "Cancel Google sign-in" }));
    await deliver([returnLink("m")]);
    expect(reloadAfterCancel).not.toHaveBeenCalled();
  });

  it("ignores the link the program was started with", async () => {
    const fake = fakeClerk();
    const { bridge } = shellBridge({}, [returnLink("old")]);
    render(<SignedOutControls clerk={fake.asClient} phone />);
    await act(settle);
    expect(bridge.names()).toContain("plugin:deep-link|get_current");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("without an address from the provider, says so", async () => {
    const fake = fakeClerk();
    shellBridge();
    render(<SignedOutControls clerk={fake.asClient} phone />);
    fake.signIn.create.mockResolvedValue({ firstFactorVerification: { externalVerificationRedirectURL: null } });
    await click(screen.getByRole("button", { name: "Google" }));
    expect(screen.getByRole("alert").textContent).toBe(
      "Clerk did not return a Google sign-in URL. Is Google enabled for this app?",
    );
    await click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it.each([
    ["only a username", ["username"], null],
    ["a phone number", ["phone_number", "username"], "Google sign-up needs: phone_number, username. Please sign up with email."],
    ["nothing it names", [], "Google sign-up needs: more steps. Please sign up with email."],
  ])("a Google account without a user that misses %s", async (_, missingFields, error) => {
    const fake = fakeClerk();
    const { deliver } = shellBridge();
    render(<SignedOutControls clerk={fake.asClient} phone />);
    await startGoogle(fake, vi.fn(async () => ({ status: "needs_identifier", firstFactorVerification: { status: "transferable" } })));
    const update = vi.fn(async () => ({ status: "complete", createdSessionId: "sess_new" }));
    fake.signUp.create.mockResolvedValue({
      status: "missing_requirements",
      missingFields,
      emailAddress: "First.Last+tex@example.org",
      update,
    });
    await deliver([returnLink("n")]);
    expect(fake.signUp.create).toHaveBeenCalledWith({ transfer: true });
    if (error !== null) {
      expect(screen.getByRole("alert").textContent).toBe(error);
      expect(screen.queryByRole("dialog")).toBeNull();
      return;
    }
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Finish creating your account")).toBeTruthy();
    expect(dialog.textContent).toContain("Signed in with Google as First.Last+tex@example.org. One more detail is needed.");
    const username = within(dialog).getByLabelText("Username") as HTMLInputElement;
    expect(username.value).toBe("first_last_tex");
    await type(username, "  ");
    expect((within(dialog).getByRole("button", { name: "Create account" }) as HTMLButtonElement).disabled).toBe(true);
    await type(username, "  amina  ");
    await click(within(dialog).getByRole("button", { name: "Create account" }));
    expect(update).toHaveBeenCalledWith({ username: "amina" });
    expect(fake.clerk.setActive).toHaveBeenCalledWith({ session: "sess_new" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a returned sign-in that is neither complete nor transferable was not completed", async () => {
    const fake = fakeClerk();
    const { deliver } = shellBridge();
    render(<SignedOutControls clerk={fake.asClient} phone />);
    await startGoogle(fake, vi.fn(async () => ({ status: "needs_identifier", firstFactorVerification: { status: "unverified" } })));
    await deliver([returnLink("wrong")]);
    expect(screen.getByRole("alert").textContent).toBe("Google sign-in was not completed.");
  });

  it("the finish dialog names what is still missing, and Cancel abandons it", async () => {
    const fake = fakeClerk();
    const { deliver } = shellBridge();
    render(<SignedOutControls clerk={fake.asClient} phone />);
    await startGoogle(fake, vi.fn(async () => ({ firstFactorVerification: { status: "transferable" } })));
    fake.signUp.create.mockResolvedValue({
      status: "missing_requirements",
      missingFields: ["first_name", "last_name"],
      emailAddress: null,
      update: vi.fn(async () => ({ status: "missing_requirements", missingFields: [] })),
    });
    await deliver([returnLink("n")]);
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("One more detail is needed.");
    expect(dialog.textContent).not.toContain("Signed in with Google");
    await type(within(dialog).getByLabelText("First name"), "Amina");
    await type(within(dialog).getByLabelText("Last name"), "Benali");
    await click(within(dialog).getByRole("button", { name: "Create account" }));
    expect(within(dialog).getByRole("alert").textContent).toBe("Still missing: unknown");
    await click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fake.clerk.setActive).not.toHaveBeenCalled();
  });
});

describe("the phone's sign-in dialog", () => {
  async function openDialog(fake: ReturnType<typeof fakeClerk>) {
    render(<SignInDialog clerk={fake.asClient} />);
    await click(screen.getByRole("button", { name: "Sign in" }));
    return screen.getByRole("dialog");
  }

  it("signs in with a password and closes", async () => {
    const fake = fakeClerk();
    shellBridge();
    const dialog = await openDialog(fake);
    fake.signIn.create.mockResolvedValue({ status: "complete", createdSessionId: "sess_1" });
    await type(within(dialog).getByLabelText("Email or username"), "  amina@example.org ");
    await type(within(dialog).getByLabelText("Password"), " secret ");
    await click(within(dialog).getByRole("button", { name: "Sign in" }));
    expect(fake.signIn.create).toHaveBeenCalledWith({ identifier: "amina@example.org", password: " secret " });
    expect(fake.clerk.setActive).toHaveBeenCalledWith({ session: "sess_1" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    [
      "a first factor by e-mail code",
      { status: "needs_first_factor", supportedFirstFactors: [{ strategy: "password" }, { strategy: "email_code", emailAddressId: "idn_1", safeIdentifier: "a****@example.org" }] },
      "prepareFirstFactor",
      "attemptFirstFactor",
    ],
    [
      "a second factor by e-mail code",
      { status: "needs_second_factor", supportedSecondFactors: [{ strategy: "email_code", emailAddressId: "idn_1", safeIdentifier: "a****@example.org" }] },
      "prepareSecondFactor",
      "attemptSecondFactor",
    ],
  ])("asks for %s", async (_, answer, prepare, attempt) => {
    const fake = fakeClerk();
    shellBridge();
    const dialog = await openDialog(fake);
    const prepared = vi.fn(async () => ({}));
    fake.signIn.create.mockResolvedValue({ ...answer, [prepare]: prepared });
    await type(within(dialog).getByLabelText("Email or username"), "amina");
    await type(within(dialog).getByLabelText("Password"), "pw");
    await click(within(dialog).getByRole("button", { name: "Sign in" }));
    expect(prepared).toHaveBeenCalledWith({ strategy: "email_code", emailAddressId: "idn_1" });
    expect(within(dialog).getByText("Check your email")).toBeTruthy();
    expect(dialog.textContent).toContain("Enter the code sent to a****@example.org.");

    const code = within(dialog).getByLabelText("Code") as HTMLInputElement;
    const verify = within(dialog).getByRole("button", { name: "Verify" }) as HTMLButtonElement;
    await type(code, "12a");
    expect(code.value).toBe("12");
    expect(verify.disabled).toBe(true);
    await type(code, "123456");
    (fake.signIn as Record<string, ReturnType<typeof vi.fn>>)[attempt].mockResolvedValue({ status: "complete", createdSessionId: "s2" });
    await click(verify);
    expect((fake.signIn as Record<string, ReturnType<typeof vi.fn>>)[attempt]).toHaveBeenCalledWith({ strategy: "email_code", code: "123456" });
    expect(fake.clerk.setActive).toHaveBeenCalledWith({ session: "s2" });
  });

  it.each([
    ["a second step without e-mail codes", { status: "needs_second_factor", supportedSecondFactors: [{ strategy: "totp" }] }, "This account needs a second step that the app can't do. Sign in on a computer."],
    ["a first factor without e-mail codes", { status: "needs_first_factor", supportedFirstFactors: [{ strategy: "password" }] }, "Use your password, or sign in with Google."],
    ["another status", { status: "needs_new_password" }, "Sign-in could not be completed (needs_new_password)."],
    ["no session", { status: "complete", createdSessionId: null }, "Clerk did not create a session."],
  ])("explains %s", async (_, answer, text) => {
    const fake = fakeClerk();
    shellBridge();
    const dialog = await openDialog(fake);
    fake.signIn.create.mockResolvedValue(answer);
    await type(within(dialog).getByLabelText("Email or username"), "amina");
    await type(within(dialog).getByLabelText("Password"), "pw");
    await click(within(dialog).getByRole("button", { name: "Sign in" }));
    expect(within(dialog).getByRole("alert").textContent).toBe(text);
  });

  it("shows a provider error, with the button busy only while the request runs", async () => {
    const fake = fakeClerk();
    shellBridge();
    const dialog = await openDialog(fake);
    const answer = deferred<unknown>();
    fake.signIn.create.mockReturnValue(answer.promise);
    await type(within(dialog).getByLabelText("Email or username"), "amina");
    await type(within(dialog).getByLabelText("Password"), "pw");
    const submit = within(dialog).getByRole("button", { name: "Sign in" }) as HTMLButtonElement;
    await click(submit);
    expect(submit.disabled).toBe(true);
    await act(async () => {
      answer.reject({ errors: [{ message: "Password is incorrect.", longMessage: "Password is incorrect. Try again." }] });
      await settle();
    });
    expect(submit.disabled).toBe(false);
    expect(within(dialog).getByRole("alert").textContent).toBe("Password is incorrect. Try again.");
  });

  it("signs up, verifies the e-mail and names what is missing", async () => {
    const fake = fakeClerk();
    shellBridge();
    const dialog = await openDialog(fake);
    await click(within(dialog).getByRole("tab", { name: "Sign up" }));
    expect(within(dialog).getByText("Create an account")).toBeTruthy();
    const prepare = vi.fn(async () => ({}));
    fake.signUp.create.mockResolvedValue({ status: "missing_requirements", prepareEmailAddressVerification: prepare });
    await type(within(dialog).getByLabelText("Email"), " new@example.org ");
    const password = within(dialog).getByLabelText("Password (8+ characters)");
    const create = within(dialog).getByRole("button", { name: "Create account" }) as HTMLButtonElement;
    await type(password, "1234567");
    expect(create.disabled).toBe(true);
    await type(password, "12345678");
    await click(create);
    expect(fake.signUp.create).toHaveBeenCalledWith({ emailAddress: "new@example.org", password: "12345678" });
    expect(prepare).toHaveBeenCalledWith({ strategy: "email_code" });
    expect(dialog.textContent).toContain("Enter the code sent to new@example.org.");

    fake.signUp.attemptEmailAddressVerification.mockResolvedValue({ status: "missing_requirements", missingFields: ["username"] });
    await type(within(dialog).getByLabelText("Code"), "4321");
    await click(within(dialog).getByRole("button", { name: "Verify" }));
    expect(within(dialog).getByRole("alert").textContent).toBe("Still missing: username");
  });

  it("closed in the code step, opens again on the form with the identifier kept", async () => {
    const fake = fakeClerk();
    shellBridge();
    let dialog = await openDialog(fake);
    fake.signIn.create.mockResolvedValue({
      status: "needs_first_factor",
      supportedFirstFactors: [{ strategy: "email_code", emailAddressId: "i", safeIdentifier: "a***@x" }],
      prepareFirstFactor: vi.fn(async () => ({})),
    });
    await type(within(dialog).getByLabelText("Email or username"), "amina");
    await type(within(dialog).getByLabelText("Password"), "pw");
    await click(within(dialog).getByRole("button", { name: "Sign in" }));
    await type(within(dialog).getByLabelText("Code"), "1234");
    await click(within(dialog).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await click(screen.getByRole("button", { name: "Sign in" }));
    dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Sign in", { selector: "h2" })).toBeTruthy();
    expect((within(dialog).getByLabelText("Email or username") as HTMLInputElement).value).toBe("amina");
  });

  it("opens the provider's sign-in page for a forgotten password", async () => {
    const fake = fakeClerk();
    const { bridge } = shellBridge();
    const dialog = await openDialog(fake);
    await click(within(dialog).getByRole("button", { name: "Forgot password? (opens the browser)" }));
    expect(bridge.argsOf("plugin:opener|open_url")).toEqual([{ url: "https://accounts.example.test/sign-in" }]);
  });
});

describe("the phone's account menu", () => {
  it.each([
    [{ username: "amina", primaryEmailAddress: { emailAddress: "a@x" } }, "amina"],
    [{ username: null, primaryEmailAddress: { emailAddress: "a@x" } }, "a@x"],
    [{ username: null, primaryEmailAddress: null }, "Account"],
    [null, "Account"],
  ])("names %j %j", (user, name) => {
    expect(displayName(user as never)).toBe(name);
  });

  it("shows the initial, the name and address, and signs out", async () => {
    const fake = fakeClerk();
    render(<AccountMenu clerk={fake.asClient} user={{ username: "amina", imageUrl: "", primaryEmailAddress: { emailAddress: "a@x" } }} />);
    const button = screen.getByRole("button", { name: "Account" });
    expect(button.textContent).toBe("A");
    await click(button);
    const menu = screen.getByRole("menu");
    expect(menu.textContent).toContain("amina");
    expect(menu.textContent).toContain("a@x");
    await click(within(menu).getByRole("menuitem", { name: "Sign out" }));
    expect(fake.clerk.signOut).toHaveBeenCalled();
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("AccountControls", () => {
  it("shows nothing in a build without accounts", () => {
    const { container } = render(<AccountControls configured={false} />);
    expect(container.innerHTML).toBe("");
  });
});
