// Everything the service holds in memory for one run: accounts, issued
// tokens, accepted proof ids, pending logins, shares, audit summaries, the
// breach corpus with its request counters, programmed faults and the request
// log that tests read back. Nothing is written to disk.

import { randomBytes } from 'node:crypto';
import { JtiRegistry } from './dpop_verifier.mjs';
import { FaultPlan } from './fault_plan.mjs';
import { Account, emailKey } from './accounts.mjs';
import { OpaqueService } from './opaque_service.mjs';
import { SeedError } from './vault_items.mjs';

export const ACCESS_TOKEN_LIFETIME_S = 3600;

export const nowSeconds = () => Math.floor(Date.now() / 1000);
export const newOpaqueId = (prefix) => `${prefix}_${randomBytes(24).toString('base64url')}`;

export class ServiceState {
  constructor({ accounts, breachCorpus }) {
    this.opaque = new OpaqueService();
    this.accounts = new Map();
    for (const seed of accounts) this.addAccount(seed);
    this.breachCorpus = breachCorpus;
    this.tokens = new Map();          // access token -> { accountId, deviceKeyX, expiresAtS }
    this.jtis = new JtiRegistry();
    this.loginSessions = new Map();   // login_session_id -> { account|null, serverLoginState }
    this.pendingLogins = new Map();   // approval_id / mfa_challenge_id -> pending login
    this.connectionsAccepted = 0;
    this.resetObservations();
  }

  /** Clears what tests observe or program; accounts and tokens stay. */
  resetObservations() {
    this.faults = new FaultPlan();
    this.log = [];
    this.shares = new Map();
    this.auditSummaries = [];
    this.hibp = { requests: 0, prefixes: [], connectionIds: new Set() };
    this.apiConnectionIds = new Set();
  }

  addAccount(seed) {
    const account = new Account(seed);
    const key = emailKey(account.email);
    if (this.accounts.has(key)) throw new SeedError(`duplicate account ${account.email}`);
    this.accounts.set(key, account);
    return account;
  }

  accountByEmail(email) {
    return this.accounts.get(emailKey(email)) ?? null;
  }

  accountById(accountId) {
    for (const account of this.accounts.values()) if (account.accountId === accountId) return account;
    return null;
  }

  /**
   * Issues an access token bound to one device key (base64url Ed25519 public key).
   * `length` (test control only) asks for a token of that many characters, random
   * throughout, like the long tokens real services issue.
   */
  issueToken(account, deviceKeyX, lifetimeS = ACCESS_TOKEN_LIFETIME_S, length = undefined) {
    const token = length === undefined ? newOpaqueId('qvat')
      : `qvat_${randomBytes(length).toString('base64url')}`.slice(0, length);
    this.tokens.set(token, { accountId: account.accountId, deviceKeyX, expiresAtS: nowSeconds() + lifetimeS });
    return token;
  }
}
