// The vault listing: every item of the token's account, or only those of one
// record type when the query names it (aliases such as CARD count as their
// canonical type).

import { HttpRefusal, sendJsonText } from './json_body.mjs';
import { canonicalRecordType } from './vault_sealing.mjs';
import { vaultListingText } from './vault_items.mjs';

function listItems({ res, account, query }) {
  const requested = query.get('record_type');
  let filterType = null;
  if (requested !== null && requested.trim() !== '') {
    filterType = canonicalRecordType(requested);
    if (filterType === null) throw new HttpRefusal(400, `unknown record_type ${JSON.stringify(requested)}`);
  }
  sendJsonText(res, 200, vaultListingText(account.items, filterType));
}

export const vaultRoutes = [
  { method: 'GET', path: '/v1/vault/items', auth: 'token', handler: listItems },
];
