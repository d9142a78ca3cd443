// The account area's place at the right end of the toolbar. A build without accounts shows
// nothing here; a build with them shows the area the provider's SDK chunk brought.
import { accountsUi } from "../../lib/accounts/instance";
import { accountsConfigured } from "../../lib/accounts/key";

export function AccountControls({ configured = accountsConfigured }: { configured?: boolean }) {
  if (!configured) return null;
  const Area = accountsUi()?.AccountArea;
  return Area ? <Area /> : null;
}
