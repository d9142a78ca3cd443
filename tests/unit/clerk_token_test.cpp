// The provider's client token: kept in a real Secret Service (gnome-keyring on a private session
// bus), and in memory for the rest of the run once the secret store has failed.
#include "commands/clerk_token.h"
#include "lib/clerk_json.h"
#include "platform/secret_store.h"
#include "support/secret_service.h"

namespace vellora::test {
namespace {

class SecretStore : public ::testing::Test {
 protected:
  // One service for the whole process: the session bus connection is made once and kept.
  static void SetUpTestSuite() {
    // Exported before any test runs, so the platform's secret calls reach this private service and
    // not the user's.
    service_ = new PrivateSecretService();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", service_->address().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  static PrivateSecretService* service_;
};
PrivateSecretService* SecretStore::service_ = nullptr;

TEST_F(SecretStore, KeepsReplacesAndForgetsOneSecretPerName) {
  // Two names that differ only in their second part, to show that entries are kept apart by the
  // whole name.
  const platform::SecretName mine{"test-token", "a.example.test"};
  const platform::SecretName other{"test-token", "b.example.test"};

  // A missing name is a successful lookup with no value; an error would mean the store itself
  // failed.
  auto none = platform::lookup_secret(mine);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);

  ASSERT_TRUE(platform::store_secret(mine, "Vellora test", "first"));
  // Storing under a taken name replaces the value, and the non-ASCII text comes back as stored.
  ASSERT_TRUE(platform::store_secret(mine, "Vellora test", "second ü"));
  ASSERT_TRUE(platform::store_secret(other, "Vellora test", "other"));
  EXPECT_EQ(platform::lookup_secret(mine).value(), std::optional<std::string>("second ü"));
  EXPECT_EQ(platform::lookup_secret(other).value(), std::optional<std::string>("other"));

  ASSERT_TRUE(platform::clear_secret(mine));
  EXPECT_EQ(platform::lookup_secret(mine).value(), std::nullopt);
  EXPECT_EQ(platform::lookup_secret(other).value(), std::optional<std::string>("other"));
  EXPECT_TRUE(platform::clear_secret(mine)) << "forgetting what is not there succeeds";
}

TEST_F(SecretStore, ClientTokenGoesToTheDesktopsStoreAndSurvivesTheState) {
  const TokenVault vault = desktop_token_vault("abc-12.clerk.accounts.dev");
  {
    // The state ends with the block, so the read below can find the token only through the secret
    // store, as a new run would.
    ClientTokenState state;
    EXPECT_EQ(write_client_token(state, vault, "client.jwt"), TokenStorage::SecretStore);
  }
  ClientTokenState next_run;
  StoredClientToken stored = read_client_token(next_run, vault);
  EXPECT_EQ(stored.token, std::optional<std::string>("client.jwt"));
  EXPECT_EQ(stored.storage, TokenStorage::SecretStore);
  EXPECT_FALSE(next_run.in_memory) << "a token the secret store holds is not also kept in memory";

  // An empty token clears the stored one rather than storing an empty string.
  EXPECT_EQ(write_client_token(next_run, vault, ""), TokenStorage::SecretStore);
  EXPECT_EQ(read_client_token(next_run, vault).token, std::nullopt);
  // Tokens are kept per host: another instance's vault finds nothing.
  EXPECT_EQ(read_client_token(next_run, desktop_token_vault("other.clerk.accounts.dev")).token, std::nullopt);
}

// A vault whose calls fail or succeed as a test says, counting them.
struct ScriptedVault {
  bool lookup_works = true;
  bool store_works = true;
  std::optional<std::string> kept;
  // Counts every call to any of the three callables.
  int calls = 0;

  // The callables capture this, so the vault returned must not outlive the ScriptedVault; they
  // look up, store and forget kept, in that order.
  TokenVault vault() {
    return TokenVault{
        [this]() -> Result<std::optional<std::string>> {
          ++calls;
          // The text is carried only as a failure; its wording is not checked.
          if (!lookup_works) return err("The name org.freedesktop.secrets was not provided by any .service files");
          return kept;
        },
        [this](const std::string& token) -> Status {
          ++calls;
          if (!store_works) return err("Cannot create an item in a locked collection");
          kept = token;
          return ok_status();
        },
        [this]() -> Status {
          ++calls;
          if (!store_works) return err("Cannot create an item in a locked collection");
          kept.reset();
          return ok_status();
        },
    };
  }
};

TEST(ClientToken, WithoutASecretStoreTheTokenLivesInMemoryForTheRun) {
  ScriptedVault scripted;
  scripted.lookup_works = false;
  scripted.store_works = false;
  const TokenVault vault = scripted.vault();
  ClientTokenState state;

  // The lookup fails, so the token is reported as in memory, and the state stops asking the store
  // from here on.
  StoredClientToken first = read_client_token(state, vault);
  EXPECT_EQ(first.token, std::nullopt);
  EXPECT_EQ(first.storage, TokenStorage::Memory);

  EXPECT_EQ(write_client_token(state, vault, "client.jwt"), TokenStorage::Memory);
  EXPECT_EQ(read_client_token(state, vault).token, std::optional<std::string>("client.jwt"));
  // An empty token clears the memory copy as it would the store's.
  EXPECT_EQ(write_client_token(state, vault, ""), TokenStorage::Memory);
  EXPECT_EQ(read_client_token(state, vault).token, std::nullopt);
  EXPECT_EQ(scripted.calls, 1) << "once the store has failed it is not asked again this run";
}

TEST(ClientToken, AStoreThatRefusesAWriteMovesTheTokenToMemoryForGood) {
  ScriptedVault scripted;
  scripted.kept = "old.jwt";
  scripted.store_works = false;
  const TokenVault vault = scripted.vault();
  ClientTokenState state;

  // The lookup works, so the token is read from the secret store.
  EXPECT_EQ(read_client_token(state, vault).storage, TokenStorage::SecretStore);
  // The store refuses the write, so the new token is kept in memory and the state stays there.
  EXPECT_EQ(write_client_token(state, vault, "new.jwt"), TokenStorage::Memory);
  scripted.store_works = true;
  // Even with the store working again, the read comes from memory, so the store's "old.jwt" is
  // never returned.
  StoredClientToken now = read_client_token(state, vault);
  EXPECT_EQ(now.token, std::optional<std::string>("new.jwt")) << "the token is never split between the two";
  EXPECT_EQ(now.storage, TokenStorage::Memory);
}

TEST(ClientToken, AnswersAsTheInterfaceReadsThem) {
  // Storage is named "secret-store" or "memory", and an absent token is written as null, not left
  // out.
  EXPECT_EQ(to_json_text(stored_client_token_to_json({std::string("t"), TokenStorage::SecretStore})),
            R"({"token":"t","storage":"secret-store"})");
  EXPECT_EQ(to_json_text(stored_client_token_to_json({std::nullopt, TokenStorage::Memory})),
            R"({"token":null,"storage":"memory"})");
  EXPECT_EQ(to_json_text(token_storage_to_json(TokenStorage::Memory)), R"({"storage":"memory"})");
}

TEST(ClientToken, WriteNeedsTheToken) {
  TestApp t;
  // The missing key is reported as an argument error naming the key and the command.
  EXPECT_EQ(error_of(call(t.app, "write_client_token", "{}")),
            "invalid args `token` for command `write_client_token`: command write_client_token missing required key token");
}

}  // namespace
}  // namespace vellora::test
