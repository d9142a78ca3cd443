#!/usr/bin/env python3
"""A stand-in for the identity provider's frontend API (FAPI), for tests only.

It speaks just enough of the provider's frontend API for the provider's real browser SDK to run
against it as a native client would: the environment and the client, sign-in with an identifier
and a password, sign-in and sign-up with an e-mail code, a Google-style sign-in finished in "the
browser" (steered by the test) and returned with a rotating token nonce, session tokens as JWTs
it signs itself, touching and ending sessions, and sign-out. Requests name the client by its
client token in the `authorization` header; every reply to a native request (`_is_native=1`)
hands the client's current token back in the same header.

Listeners on 127.0.0.1:
  TLS (--tls-cert, --tls-key): the frontend API under /v1/..., for the host given with --host.
  plain HTTP: /_control/... for the test:
    POST /_control/user      {"email", "password"?, "username"?, "first_name"?, "last_name"?,
                              "second_factor"? (an e-mail code after the password)}; a user
                              without a password signs in with an e-mail code
    GET  /_control/emails    the codes "sent", [{"email", "code"}], oldest first
    GET  /_control/opened    Google sign-ins waiting in "the browser", [{"sign_in_id", "url"}]
    POST /_control/google    {"sign_in_id"?, "email", "first_name"?, "last_name"?} finishes the
                             browser part of a Google sign-in (the newest one unless named) and
                             answers {"nonce"} for the return link; an e-mail without a user makes
                             the sign-in transferable to a sign-up
    POST /_control/fail      {"path", "method"?, "status"?, "times"?} the next matching FAPI
                             request(s) get an error reply (status 0: the connection is closed)
    GET  /_control/requests  the FAPI requests: method (after _method), path, query, authorization
    POST /_control/verify    {"token"} -> {"valid", "sub", "sid", "reason"?}: a session token
    POST /_control/token-seconds {"seconds"} how long the session tokens made from now on last
                             (60 s at start): a long life keeps the client from refreshing them
    POST /_control/reset     forgets everything
Session tokens are HS256 JWTs signed with a secret made at start; `--secret-file` writes it out,
so that the compile-and-storage stand-in can check the tokens it is given.
Prints one JSON line {"https": port, "control": port} when ready; exits when its standard input
closes, so it never outlives the test that started it.
"""
import argparse
import base64
import hashlib
import hmac
import json
import secrets
import threading
import time
import urllib.parse

from stand_in_http import QuietHandler, Server, serve_until_stdin_closes, with_tls

LOCK = threading.Lock()
SECRET = secrets.token_bytes(32)
HOST = "stand-in.clerk.accounts.dev"
TOKEN_SECONDS = 60


def now_ms():
    return int(time.time() * 1000)


def new_id(prefix):
    return prefix + "_" + secrets.token_hex(12)


# --- JWTs ---------------------------------------------------------------------------------------

def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def sign_jwt(claims):
    header = b64url(json.dumps({"alg": "HS256", "typ": "JWT", "kid": "stand-in"}).encode())
    body = b64url(json.dumps(claims, separators=(",", ":")).encode())
    signature = hmac.new(SECRET, (header + "." + body).encode(), hashlib.sha256).digest()
    return header + "." + body + "." + b64url(signature)


def verify_jwt(token):
    """The claims of a token this stand-in signed, or None."""
    parts = token.split(".")
    if len(parts) != 3:
        return None
    expected = hmac.new(SECRET, (parts[0] + "." + parts[1]).encode(), hashlib.sha256).digest()
    try:
        if not hmac.compare_digest(expected, b64url_decode(parts[2])):
            return None
        return json.loads(b64url_decode(parts[1]))
    except (ValueError, json.JSONDecodeError):
        return None


# --- state --------------------------------------------------------------------------------------

def empty_state():
    return {"users": {}, "clients": {}, "sessions": {}, "sign_ins": {}, "sign_ups": {}, "emails": [],
            "opened": [], "failures": [], "log": [], "token_seconds": TOKEN_SECONDS}


STATE = empty_state()


class FapiError(Exception):
    def __init__(self, status, code, message, long_message=None, param=None):
        super().__init__(message)
        self.status, self.code, self.message = status, code, message
        self.long_message = long_message or message
        self.param = param

    def json(self):
        error = {"code": self.code, "message": self.message, "long_message": self.long_message, "meta": {}}
        if self.param:
            error["meta"]["param_name"] = self.param
        return {"errors": [error], "meta": {}}


def add_user(email, password=None, username=None, first_name=None, last_name=None, second_factor=False):
    user = {"id": new_id("user"), "email_id": new_id("idn"), "email": email, "password": password,
            "username": username, "first_name": first_name, "last_name": last_name,
            "second_factor": second_factor, "google": False, "created_at": now_ms()}
    STATE["users"][user["id"]] = user
    return user


def user_by_identifier(identifier):
    wanted = (identifier or "").strip().lower()
    for user in STATE["users"].values():
        if wanted and (user["email"].lower() == wanted or (user["username"] or "").lower() == wanted):
            return user
    return None


def masked(email):
    local, _, domain = email.partition("@")
    return local[:1] + "*" * max(len(local) - 1, 1) + "@" + domain


def new_code(email):
    code = "".join(secrets.choice("0123456789") for _ in range(6))
    STATE["emails"].append({"email": email, "code": code})
    return code


def client_token(client):
    return sign_jwt({"id": client["id"], "rotating_token": client["rotating_token"]})


def new_client():
    client = {"id": new_id("client"), "rotating_token": secrets.token_hex(16), "sessions": [],
              "sign_in": None, "sign_up": None, "last_active_session_id": None, "created_at": now_ms()}
    STATE["clients"][client["id"]] = client
    return client


def client_of_token(token):
    claims = verify_jwt(token) if token else None
    if not claims:
        return None
    client = STATE["clients"].get(claims.get("id"))
    if client is None or client["rotating_token"] != claims.get("rotating_token"):
        return None
    return client


def start_session(client, user):
    session = {"id": new_id("sess"), "user_id": user["id"], "client_id": client["id"], "status": "active",
               "created_at": now_ms(), "last_active_at": now_ms()}
    STATE["sessions"][session["id"]] = session
    # One session a client: a new sign-in replaces the old one.
    for old in client["sessions"]:
        STATE["sessions"][old]["status"] = "removed"
    client["sessions"] = [session["id"]]
    client["last_active_session_id"] = session["id"]
    return session


def session_token(session):
    now = int(time.time())
    return sign_jwt({"azp": "app://localhost", "exp": now + STATE["token_seconds"], "iat": now, "nbf": now - 10,
                     "iss": "https://" + HOST, "sid": session["id"], "sub": session["user_id"], "v": 2})


# --- JSON records, as the frontend API writes them ------------------------------------------------

def verification(status, strategy, **extra):
    record = {"object": "verification", "status": status, "strategy": strategy, "attempts": None,
              "expire_at": now_ms() + 600000, "external_verification_redirect_url": None, "error": None,
              "nonce": None, "message": None}
    record.update(extra)
    return record


def email_json(user):
    return {"object": "email_address", "id": user["email_id"], "email_address": user["email"], "reserved": False,
            "verification": verification("verified", "oauth_google" if user["google"] else "email_code"),
            "linked_to": [], "matches_sso_connection": False,
            "created_at": user["created_at"], "updated_at": user["created_at"]}


def user_json(user):
    return {"object": "user", "id": user["id"], "external_id": None, "username": user["username"],
            "first_name": user["first_name"], "last_name": user["last_name"], "image_url": "", "has_image": False,
            "primary_email_address_id": user["email_id"], "primary_phone_number_id": None,
            "primary_web3_wallet_id": None, "email_addresses": [email_json(user)], "phone_numbers": [],
            "web3_wallets": [], "passkeys": [], "external_accounts": [], "enterprise_accounts": [],
            "saml_accounts": [], "organization_memberships": [], "password_enabled": bool(user["password"]),
            "totp_enabled": False, "backup_code_enabled": False, "two_factor_enabled": False,
            "public_metadata": {}, "unsafe_metadata": {}, "last_sign_in_at": now_ms(), "banned": False,
            "locked": False, "delete_self_enabled": True, "create_organization_enabled": False,
            "last_active_at": now_ms(), "legal_accepted_at": None,
            "created_at": user["created_at"], "updated_at": user["created_at"]}


def session_json(session):
    user = STATE["users"][session["user_id"]]
    return {"object": "session", "id": session["id"], "status": session["status"],
            "expire_at": now_ms() + 7 * 86400000, "abandon_at": now_ms() + 30 * 86400000,
            "last_active_at": session["last_active_at"], "last_active_organization_id": None, "actor": None,
            "user": user_json(user),
            "public_user_data": {"first_name": user["first_name"], "last_name": user["last_name"],
                                 "image_url": "", "has_image": False, "identifier": user["email"],
                                 "username": user["username"]},
            "factor_verification_age": [0, -1], "tasks": None,
            "last_active_token": {"object": "token", "jwt": session_token(session)},
            "created_at": session["created_at"], "updated_at": now_ms()}


def email_factor(user):
    return {"strategy": "email_code", "safe_identifier": masked(user["email"]), "email_address_id": user["email_id"],
            "primary": True}


def sign_in_json(sign_in):
    user = STATE["users"].get(sign_in["user_id"]) if sign_in["user_id"] else None
    first = [{"strategy": "password"}, email_factor(user)] if user else []
    if user and not user["password"]:
        first = first[1:]
    return {"object": "sign_in", "id": sign_in["id"], "status": sign_in["status"],
            "supported_identifiers": ["email_address", "username"],
            "identifier": sign_in["identifier"],
            "supported_first_factors": first,
            "supported_second_factors": [email_factor(user)] if user and sign_in["status"] == "needs_second_factor" else None,
            "first_factor_verification": sign_in["first_factor"],
            "second_factor_verification": sign_in["second_factor"],
            "user_data": {"first_name": user["first_name"], "last_name": user["last_name"], "image_url": "",
                          "has_image": False} if user else None,
            "created_session_id": sign_in["created_session_id"], "abandon_at": now_ms() + 86400000}


REQUIRED_FIELDS = ["email_address", "password", "username"]
OPTIONAL_FIELDS = ["first_name", "last_name"]


def sign_up_missing(sign_up):
    missing = []
    for field in REQUIRED_FIELDS:
        if field == "password":
            if not sign_up["password"] and not sign_up["google"]:
                missing.append(field)
        elif not sign_up.get(field):
            missing.append(field)
    return missing


def sign_up_json(sign_up):
    email_verification = None
    if sign_up["email_verification"]:
        email_verification = dict(sign_up["email_verification"])
        email_verification["supported_strategies"] = ["email_code"]
        email_verification["next_action"] = "" if email_verification["status"] == "verified" else "needs_attempt"
    unverified = [] if sign_up["email_verified"] else ["email_address"]
    return {"object": "sign_up", "id": sign_up["id"], "status": sign_up["status"],
            "required_fields": REQUIRED_FIELDS, "optional_fields": OPTIONAL_FIELDS,
            "missing_fields": sign_up_missing(sign_up), "unverified_fields": unverified,
            "verifications": {"email_address": email_verification, "phone_number": None, "web3_wallet": None,
                              "external_account": verification("verified", "oauth_google") if sign_up["google"] else None},
            "username": sign_up["username"], "email_address": sign_up["email_address"], "phone_number": None,
            "web3_wallet": None, "password_enabled": bool(sign_up["password"]),
            "first_name": sign_up["first_name"], "last_name": sign_up["last_name"], "unsafe_metadata": {},
            "public_metadata": {}, "custom_action": False, "external_id": None,
            "created_session_id": sign_up["created_session_id"], "created_user_id": sign_up["created_user_id"],
            "abandon_at": now_ms() + 86400000, "legal_accepted_at": None, "locale": None}


def client_json(client):
    sign_in = STATE["sign_ins"].get(client["sign_in"]) if client["sign_in"] else None
    sign_up = STATE["sign_ups"].get(client["sign_up"]) if client["sign_up"] else None
    active = [STATE["sessions"][s] for s in client["sessions"] if STATE["sessions"][s]["status"] == "active"]
    return {"object": "client", "id": client["id"], "sessions": [session_json(s) for s in active],
            "sign_in": sign_in_json(sign_in) if sign_in else None,
            "sign_up": sign_up_json(sign_up) if sign_up else None,
            "last_active_session_id": client["last_active_session_id"] if active else None,
            "captcha_bypass": False, "cookie_expires_at": None,
            "created_at": client["created_at"], "updated_at": now_ms()}


def attribute(enabled, required=False, first_factors=(), verifications=(), used_for_first_factor=False):
    return {"enabled": enabled, "required": required, "used_for_first_factor": used_for_first_factor,
            "first_factors": list(first_factors), "used_for_second_factor": False, "second_factors": [],
            "verifications": list(verifications), "verify_at_sign_up": bool(verifications),
            "name": None}


def environment_json():
    accounts = "https://accounts.stand-in.test"
    disabled = attribute(False)
    return {
        "object": "environment", "id": "env_stand_in", "maintenance_mode": False, "client_debug_mode": False,
        "auth_config": {"object": "auth_config", "id": "aac_stand_in", "single_session_mode": True,
                        "claimed_at": None, "reverification": False, "preferred_channels": None},
        "display_config": {
            "object": "display_config", "id": "display_config_stand_in", "instance_environment_type": "development",
            "application_name": "Vellora", "theme": {"general": {"color": "#2563eb"}, "buttons": {}, "accounts": {}},
            "preferred_sign_in_strategy": "password", "logo_image_url": "", "favicon_image_url": "",
            "home_url": accounts, "sign_in_url": accounts + "/sign-in", "sign_up_url": accounts + "/sign-up",
            "user_profile_url": accounts + "/user", "waitlist_url": accounts + "/waitlist",
            "after_sign_in_url": accounts, "after_sign_up_url": accounts, "after_sign_out_one_url": accounts,
            "after_sign_out_all_url": accounts, "after_switch_session_url": accounts,
            "after_join_waitlist_url": accounts, "organization_profile_url": accounts + "/organization",
            "create_organization_url": accounts + "/create-organization",
            "after_leave_organization_url": accounts, "after_create_organization_url": accounts,
            "logo_link_url": accounts, "support_email": None, "branded": False,
            "experimental_force_oauth_first": False, "clerk_js_version": None, "show_devmode_warning": False,
            "google_one_tap_client_id": None, "help_url": None, "privacy_policy_url": None, "terms_url": None,
            "logo_url": None, "favicon_url": None, "logo_image": None, "favicon_image": None,
            "captcha_public_key": None, "captcha_widget_type": None, "captcha_public_key_invisible": None,
            "captcha_provider": None, "captcha_oauth_bypass": None, "captcha_heartbeat": False},
        "user_settings": {
            "attributes": {
                "email_address": attribute(True, True, ["email_code"], ["email_code"], True),
                "username": attribute(True, True, [], [], True),
                "password": attribute(True, True),
                "first_name": attribute(True),
                "last_name": attribute(True),
                "phone_number": disabled, "web3_wallet": disabled, "authenticator_app": disabled,
                "backup_code": disabled, "passkey": disabled,
            },
            "social": {"oauth_google": {"enabled": True, "required": False, "authenticatable": True,
                                        "block_email_subaddresses": False, "strategy": "oauth_google",
                                        "not_selectable": False, "deprecated": False, "name": "Google",
                                        "logo_url": ""}},
            "saml": {"enabled": False}, "enterprise_sso": {"enabled": False},
            "sign_in": {"second_factor": {"required": False}},
            "sign_up": {"captcha_enabled": False, "captcha_widget_type": "smart", "custom_action_required": False,
                        "progressive": True, "mode": "public", "legal_consent_enabled": False},
            "restrictions": {"allowlist": {"enabled": False}, "blocklist": {"enabled": False},
                             "block_email_subaddresses": {"enabled": False},
                             "block_disposable_email_domains": {"enabled": False}},
            "password_settings": {"disable_hibp": True, "min_length": 8, "max_length": 72,
                                  "require_special_char": False, "require_numbers": False,
                                  "require_uppercase": False, "require_lowercase": False, "show_zxcvbn": False,
                                  "min_zxcvbn_strength": 0, "enforce_hibp_on_sign_in": False,
                                  "allowed_special_characters": "!\"#$%&'()*+,-./:;<=>?@[]^_`{|}~"},
            "username_settings": {"min_length": 4, "max_length": 64},
            "passkey_settings": {"allow_autofill": False, "show_sign_in_button": False},
            "actions": {"delete_self": True, "create_organization": False},
        },
        "organization_settings": {"enabled": False, "max_allowed_memberships": 5, "force_organization_selection": False,
                                  "actions": {"admin_delete": False}, "domains": {"enabled": False,
                                  "enrollment_modes": [], "default_role": None}, "slug": {"disabled": True}},
        "commerce_settings": {"object": "commerce_settings", "id": "commerce_settings_stand_in",
                              "billing": {"stripe_publishable_key": None, "organization": {"enabled": False, "has_paid_plans": False},
                                          "user": {"enabled": False, "has_paid_plans": False}}},
        "api_keys_settings": {"enabled": False, "user_api_keys_enabled": False, "orgs_api_keys_enabled": False},
    }


# --- the frontend API -------------------------------------------------------------------------------

def need(params, name):
    value = params.get(name)
    if value is None or value == "":
        raise FapiError(422, "form_param_missing", "is missing", f"{name} is missing", name)
    return value


def create_sign_in(client, params):
    sign_in = {"id": new_id("sia"), "client_id": client["id"], "status": "needs_identifier", "identifier": None,
               "user_id": None, "first_factor": None, "second_factor": None, "created_session_id": None,
               "google": None}
    if params.get("strategy") == "oauth_google":
        redirect = need(params, "redirect_url")
        url = "https://accounts.google.stand-in.test/o/oauth2/auth?state=" + sign_in["id"]
        sign_in["first_factor"] = verification("unverified", "oauth_google",
                                              external_verification_redirect_url=url)
        sign_in["google"] = {"redirect_url": redirect, "nonce": None, "email": None}
        STATE["opened"].append({"sign_in_id": sign_in["id"], "url": url})
    else:
        identifier = need(params, "identifier")
        user = user_by_identifier(identifier)
        if user is None:
            raise FapiError(422, "form_identifier_not_found", "Couldn't find your account.", param="identifier")
        sign_in.update(identifier=identifier, user_id=user["id"], status="needs_first_factor")
        # An account without a password goes on with another first factor (an e-mail code).
        if params.get("password") is not None and user["password"]:
            check_password(user, params["password"])
            first_factor_done(client, sign_in, user)
    STATE["sign_ins"][sign_in["id"]] = sign_in
    client["sign_in"] = sign_in["id"]
    return sign_in


def check_password(user, password):
    if not user["password"] or password != user["password"]:
        raise FapiError(422, "form_password_incorrect", "Password is incorrect. Try again, or use another method.",
                        param="password")


def first_factor_done(client, sign_in, user):
    if user["second_factor"]:
        sign_in["status"] = "needs_second_factor"
    else:
        complete_sign_in(client, sign_in, user)


def complete_sign_in(client, sign_in, user):
    session = start_session(client, user)
    sign_in["status"] = "complete"
    sign_in["created_session_id"] = session["id"]


def sign_in_action(client, sign_in, action, params):
    user = STATE["users"].get(sign_in["user_id"]) if sign_in["user_id"] else None
    if action in ("prepare_first_factor", "prepare_second_factor"):
        if need(params, "strategy") != "email_code" or user is None:
            raise FapiError(422, "strategy_for_user_invalid", "Invalid verification strategy", param="strategy")
        new_code(user["email"])
        key = "first_factor" if action == "prepare_first_factor" else "second_factor"
        sign_in[key] = verification("unverified", "email_code", attempts=0)
        return
    if action in ("attempt_first_factor", "attempt_second_factor"):
        strategy = need(params, "strategy")
        if user is None:
            raise FapiError(422, "strategy_for_user_invalid", "Invalid verification strategy", param="strategy")
        if strategy == "password":
            check_password(user, need(params, "password"))
        elif strategy == "email_code":
            sent = [e["code"] for e in STATE["emails"] if e["email"] == user["email"]]
            if not sent or need(params, "code") != sent[-1]:
                raise FapiError(422, "form_code_incorrect", "Incorrect code", param="code")
        else:
            raise FapiError(422, "strategy_for_user_invalid", "Invalid verification strategy", param="strategy")
        if action == "attempt_first_factor":
            sign_in["first_factor"] = verification("verified", strategy, attempts=1)
            first_factor_done(client, sign_in, user)
        else:
            sign_in["second_factor"] = verification("verified", strategy, attempts=1)
            complete_sign_in(client, sign_in, user)
        return
    raise FapiError(404, "resource_not_found", "No such action")


def reload_sign_in(client, sign_in, nonce):
    """A Google sign-in returns: the nonce of the return link proves the browser part is done."""
    google = sign_in["google"]
    if not google or google["nonce"] is None or nonce != google["nonce"] or sign_in["status"] == "complete":
        return
    google["nonce"] = None
    # The browser's sign-in moves to this client: its token rotates.
    client["rotating_token"] = secrets.token_hex(16)
    user = next((u for u in STATE["users"].values() if u["email"].lower() == google["email"].lower()), None)
    if user is None:
        sign_in["first_factor"] = verification("transferable", "oauth_google")
        return
    sign_in["first_factor"] = verification("verified", "oauth_google")
    sign_in["user_id"] = user["id"]
    complete_sign_in(client, sign_in, user)


def create_sign_up(client, params):
    sign_up = {"id": new_id("sua"), "client_id": client["id"], "status": "missing_requirements",
               "email_address": None, "username": None, "password": None, "first_name": None,
               "last_name": None, "google": False, "email_verified": False, "email_verification": None,
               "created_session_id": None, "created_user_id": None}
    if params.get("transfer") == "true":
        sign_in = STATE["sign_ins"].get(client["sign_in"]) if client["sign_in"] else None
        if not sign_in or not sign_in["google"] or (sign_in["first_factor"] or {}).get("status") != "transferable":
            raise FapiError(400, "sign_up_cannot_be_transferred", "There is nothing to transfer.")
        google = sign_in["google"]
        sign_up.update(google=True, email_address=google["email"], email_verified=True,
                       first_name=google.get("first_name"), last_name=google.get("last_name"),
                       email_verification=verification("verified", "oauth_google"))
    else:
        update_sign_up_fields(sign_up, params)
    STATE["sign_ups"][sign_up["id"]] = sign_up
    client["sign_up"] = sign_up["id"]
    finish_sign_up_if_complete(client, sign_up)
    return sign_up


def update_sign_up_fields(sign_up, params):
    email = params.get("email_address")
    username = params.get("username")
    password = params.get("password")
    if email:
        if user_by_identifier(email):
            raise FapiError(422, "form_identifier_exists", "That email address is taken. Please try another.",
                            param="email_address")
        sign_up["email_address"] = email
    if username:
        if user_by_identifier(username):
            raise FapiError(422, "form_identifier_exists", "That username is taken. Please try another.",
                            param="username")
        sign_up["username"] = username
    if password is not None:
        if len(password) < 8:
            raise FapiError(422, "form_password_length_too_short",
                            "Passwords must be 8 characters or more.", param="password")
        sign_up["password"] = password
    for name in ("first_name", "last_name"):
        if params.get(name):
            sign_up[name] = params[name]


def finish_sign_up_if_complete(client, sign_up):
    if sign_up_missing(sign_up) or not sign_up["email_verified"]:
        return
    user = add_user(sign_up["email_address"], sign_up["password"], sign_up["username"], sign_up["first_name"],
                    sign_up["last_name"])
    user["google"] = sign_up["google"]
    session = start_session(client, user)
    sign_up.update(status="complete", created_user_id=user["id"], created_session_id=session["id"])


def sign_up_action(client, sign_up, action, params):
    if action == "prepare_verification":
        if need(params, "strategy") != "email_code" or not sign_up["email_address"]:
            raise FapiError(422, "verification_strategy_invalid", "Invalid verification strategy", param="strategy")
        new_code(sign_up["email_address"])
        sign_up["email_verification"] = verification("unverified", "email_code", attempts=0)
    elif action == "attempt_verification":
        sent = [e["code"] for e in STATE["emails"] if e["email"] == sign_up["email_address"]]
        if not sent or need(params, "code") != sent[-1]:
            raise FapiError(422, "form_code_incorrect", "Incorrect code", param="code")
        sign_up["email_verified"] = True
        sign_up["email_verification"] = verification("verified", "email_code", attempts=1)
    else:
        raise FapiError(404, "resource_not_found", "No such action")
    finish_sign_up_if_complete(client, sign_up)


def session_of(client, session_id):
    session = STATE["sessions"].get(session_id)
    if session is None or client is None or session["client_id"] != client["id"]:
        raise FapiError(404, "resource_not_found", "Session not found")
    return session


def route(method, parts, params, query, client):
    """Answers (status, payload, client). `client` may be created on the way."""
    def ensure_client():
        return client if client is not None else new_client()

    if parts == ["environment"]:
        return 200, environment_json(), client
    if parts == ["client"]:
        if method == "GET":
            return 200, {"response": client_json(client) if client else None, "client": None}, client
        if method in ("PUT", "POST"):
            client = ensure_client()
            return 200, {"response": client_json(client), "client": None}, client
        if method == "DELETE":
            if client is not None:
                for s in client["sessions"]:
                    STATE["sessions"][s]["status"] = "removed"
                client["sessions"] = []
                client["sign_in"] = client["sign_up"] = None
            return 200, {"response": {"object": "client", "id": client["id"] if client else None, "deleted": True},
                         "client": None}, client
    if parts[:1] != ["client"]:
        raise FapiError(404, "resource_not_found", "Not found")
    kind = parts[1] if len(parts) > 1 else None
    if kind == "sign_ins":
        client = ensure_client()
        if len(parts) == 2 and method == "POST":
            sign_in = create_sign_in(client, params)
        else:
            sign_in = STATE["sign_ins"].get(parts[2])
            if sign_in is None or sign_in["client_id"] != client["id"]:
                raise FapiError(404, "resource_not_found", "Sign-in not found")
            if len(parts) == 3 and method == "GET":
                reload_sign_in(client, sign_in, query.get("rotating_token_nonce"))
            elif len(parts) == 4 and method == "POST":
                sign_in_action(client, sign_in, parts[3], params)
            else:
                raise FapiError(404, "resource_not_found", "Not found")
        if sign_in["status"] == "complete":
            client["sign_in"] = None
        return 200, {"response": sign_in_json(sign_in), "client": client_json(client)}, client
    if kind == "sign_ups":
        client = ensure_client()
        if len(parts) == 2 and method == "POST":
            sign_up = create_sign_up(client, params)
        else:
            sign_up = STATE["sign_ups"].get(parts[2])
            if sign_up is None or sign_up["client_id"] != client["id"]:
                raise FapiError(404, "resource_not_found", "Sign-up not found")
            if len(parts) == 3 and method == "PATCH":
                update_sign_up_fields(sign_up, params)
                finish_sign_up_if_complete(client, sign_up)
            elif len(parts) == 3 and method == "GET":
                pass
            elif len(parts) == 4 and method == "POST":
                sign_up_action(client, sign_up, parts[3], params)
            else:
                raise FapiError(404, "resource_not_found", "Not found")
        if sign_up["status"] == "complete":
            client["sign_up"] = None
        return 200, {"response": sign_up_json(sign_up), "client": client_json(client)}, client
    if kind == "sessions":
        if client is None:
            raise FapiError(401, "signed_out", "Signed out", "You are signed out")
        if len(parts) == 2 and method == "DELETE":
            for s in client["sessions"]:
                STATE["sessions"][s]["status"] = "removed"
            client["sessions"] = []
            return 200, {"response": client_json(client), "client": client_json(client)}, client
        if len(parts) >= 3:
            session = session_of(client, parts[2])
            action = parts[3] if len(parts) > 3 else None
            if session["status"] != "active" and action in ("tokens", "touch"):
                raise FapiError(401, "signed_out", "Signed out", "You are signed out")
            if action == "tokens" and method == "POST":
                session["last_active_at"] = now_ms()
                return 200, {"object": "token", "jwt": session_token(session)}, client
            if action == "touch" and method == "POST":
                session["last_active_at"] = now_ms()
                client["last_active_session_id"] = session["id"]
                return 200, {"response": session_json(session), "client": client_json(client)}, client
            if action in ("end", "remove") and method == "POST":
                session["status"] = "ended" if action == "end" else "removed"
                client["sessions"] = [s for s in client["sessions"] if s != session["id"]]
                return 200, {"response": session_json(session), "client": client_json(client)}, client
            if action is None and method == "GET":
                return 200, {"response": session_json(session), "client": client_json(client)}, client
    raise FapiError(404, "resource_not_found", "Not found")


class FapiHandler(QuietHandler):
    def do_PATCH(self):
        self.handle_any()

    def reply(self, status, payload, token):
        self.send_json(status, payload, {"Authorization": token} if token else None)

    def handle_any(self):
        raw = self.read_body().decode("utf-8", "replace")
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        method = query.get("_method", self.command).upper()
        params = dict(urllib.parse.parse_qsl(raw, keep_blank_values=True))
        path = url.path
        authorization = self.headers.get("Authorization", "")
        native = query.get("_is_native") == "1"
        with LOCK:
            STATE["log"].append({"method": method, "path": path, "query": query, "authorization": authorization,
                                 "native": native, "params": {k: ("***" if k == "password" else v)
                                                               for k, v in params.items()}})
            failure = next((f for f in STATE["failures"]
                            if f["path"] == path and f.get("method", method) == method), None)
            if failure is not None:
                failure["times"] = failure.get("times", 1) - 1
                if failure["times"] <= 0:
                    STATE["failures"].remove(failure)
            client = client_of_token(authorization[len("Bearer "):] if authorization.startswith("Bearer ")
                                     else authorization)
            if failure is None:
                parts = [p for p in path.split("/") if p]
                try:
                    if parts[:1] != ["v1"]:
                        raise FapiError(404, "resource_not_found", "Not found")
                    status, payload, client = route(method, parts[1:], params, query, client)
                except FapiError as error:
                    status, payload = error.status, error.json()
                    if client is not None:
                        payload["meta"] = {"client": client_json(client)}
                token = client_token(client) if native and client is not None else None
        if failure is not None:
            if failure.get("status", 500) == 0:
                self.close_connection = True
                return
            return self.reply(failure.get("status", 500),
                              FapiError(failure.get("status", 500), "internal_clerk_error", "Something went wrong").json(),
                              None)
        self.reply(status, payload, token)


class ControlHandler(QuietHandler):
    def handle_any(self):
        global STATE
        body = json.loads(self.read_body() or b"{}")
        path = self.path
        with LOCK:
            if path == "/_control/user":
                user = add_user(body["email"], body.get("password"), body.get("username"), body.get("first_name"),
                                body.get("last_name"), bool(body.get("second_factor")))
                return self.send_json(200, {"id": user["id"]})
            if path == "/_control/emails":
                return self.send_json(200, STATE["emails"])
            if path == "/_control/opened":
                return self.send_json(200, STATE["opened"])
            if path == "/_control/google":
                wanted = body.get("sign_in_id") or (STATE["opened"][-1]["sign_in_id"] if STATE["opened"] else None)
                sign_in = STATE["sign_ins"].get(wanted)
                if sign_in is None or not sign_in["google"]:
                    return self.send_json(404, {"error": "no Google sign-in is waiting"})
                nonce = secrets.token_hex(12)
                sign_in["google"].update(nonce=nonce, email=body["email"], first_name=body.get("first_name"),
                                         last_name=body.get("last_name"))
                return self.send_json(200, {"nonce": nonce, "sign_in_id": sign_in["id"]})
            if path == "/_control/fail":
                STATE["failures"].append(body)
                return self.send_json(200, {})
            if path == "/_control/requests":
                return self.send_json(200, STATE["log"])
            if path == "/_control/token-seconds":
                STATE["token_seconds"] = int(body["seconds"])
                return self.send_json(200, {})
            if path == "/_control/verify":
                claims = verify_jwt(body.get("token", ""))
                if claims is None or "sid" not in claims:
                    return self.send_json(200, {"valid": False, "reason": "not a session token of this provider"})
                session = STATE["sessions"].get(claims["sid"])
                valid = session is not None and session["status"] == "active" and claims["exp"] > time.time()
                return self.send_json(200, {"valid": valid, "sub": claims["sub"], "sid": claims["sid"]})
            if path == "/_control/reset":
                STATE = empty_state()
                return self.send_json(200, {})
        self.send_json(404, {"error": "no such control"})


def main():
    global HOST
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls-cert", required=True)
    parser.add_argument("--tls-key", required=True)
    parser.add_argument("--host", default=HOST, help="the frontend-API host name the clients use")
    parser.add_argument("--secret-file", help="where to write the session-token signing secret (hex)")
    args = parser.parse_args()
    HOST = args.host.lower()
    if args.secret_file:
        with open(args.secret_file, "w") as f:
            f.write(SECRET.hex())

    fapi = with_tls(Server(("127.0.0.1", 0), FapiHandler), args.tls_cert, args.tls_key)
    control = Server(("127.0.0.1", 0), ControlHandler)
    serve_until_stdin_closes([fapi, control], {"https": fapi.server_address[1], "control": control.server_address[1]})


if __name__ == "__main__":
    main()
