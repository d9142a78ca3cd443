// The right end of the toolbar in a build with accounts: nothing while the provider client
// loads, the sign-in controls while signed out, the user's control while signed in (the
// provider's user button on the desktop, the own menu on phones).
import { UserButton, useAuth, useUser } from "@clerk/react";
import { getClerkClient, type ClerkClient } from "../../lib/accounts/instance";
import { isPhone } from "../../lib/platform";
import { AccountMenu } from "./AccountMenu";
import { SignedOutControls } from "./SignedOutControls";
import { TokenStorageNotice } from "./TokenStorageNotice";

function SignedInControl({ clerk, phone }: { clerk: ClerkClient; phone: boolean }) {
  const { user } = useUser();
  return phone ? <AccountMenu clerk={clerk} user={user} /> : <UserButton />;
}

export function AccountArea({ phone = isPhone }: { phone?: boolean }) {
  const { isLoaded, isSignedIn } = useAuth();
  const clerk = getClerkClient() as ClerkClient;
  return (
    <div className="flex items-center gap-2 border-l pl-2" data-testid="account-area">
      {!isLoaded ? null : isSignedIn ? (
        <SignedInControl clerk={clerk} phone={phone} />
      ) : (
        <SignedOutControls clerk={clerk} phone={phone} />
      )}
      <TokenStorageNotice />
    </div>
  );
}
