/*
 * Stores, looks up and clears the program's secrets through libsecret's synchronous password
 * calls. Each call passes the same schema, then the name's purpose and account as attribute pairs
 * ended by a null pointer, so one secret is found again only under both values. Any GError that
 * comes back becomes the call's error through take_message, which also frees it.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>

namespace vellora::platform {
namespace {

// Built once, on first use, as a function-local static. The attribute list ends at the entry with
// a null name, and the trailing zeros fill the schema's remaining fields.
const SecretSchema* program_schema() {
  static const SecretSchema schema = {
      "com.corvane.vellora.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The service's message, and the error freed.
std::string take_message(GError* error) {
  // The fallback covers a call that fails without setting an error, such as a store that returns
  // false with no GError.
  std::string message = error && error->message ? error->message : "the secret store failed";
  if (error) g_error_free(error);
  return message;
}

}  // namespace

Result<std::optional<std::string>> lookup_secret(const SecretName& name) {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(program_schema(), nullptr, &error, "purpose", name.purpose.c_str(),
                                             "account", name.account.c_str(), nullptr);
  if (error) return err(take_message(error));
  // A null result with no error means the store holds no secret of that name, which is an empty
  // optional rather than a failure.
  if (!found) return std::optional<std::string>{};
  std::string secret(found);
  secret_password_free(found);  // wipes the copy the library made
  return std::optional<std::string>(std::move(secret));
}

Status store_secret(const SecretName& name, const std::string& label, const std::string& secret) {
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(program_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                 &error, "purpose", name.purpose.c_str(), "account", name.account.c_str(), nullptr);
  // Failure is either signal, so a false return with no error still yields the fallback message.
  if (!stored || error) return err(take_message(error));
  return ok_status();
}

Status clear_secret(const SecretName& name) {
  GError* error = nullptr;
  secret_password_clear_sync(program_schema(), nullptr, &error, "purpose", name.purpose.c_str(), "account",
                             name.account.c_str(), nullptr);
  if (error) return err(take_message(error));
  return ok_status();
}

}  // namespace vellora::platform
