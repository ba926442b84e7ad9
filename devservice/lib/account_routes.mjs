// Account status endpoints: the seeded profile and subscription records,
// served exactly as the seed gives them (any JSON value).

import { sendJson } from './json_body.mjs';

export const accountRoutes = [
  { method: 'GET', path: '/v1/account/me', auth: 'token',
    handler: ({ res, account }) => sendJson(res, 200, account.profile) },
  { method: 'GET', path: '/v1/billing/subscription', auth: 'token',
    handler: ({ res, account }) => sendJson(res, 200, account.subscription) },
];
