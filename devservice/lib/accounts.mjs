// Seeded accounts: identity, status records, login scenario and vault.
// OPAQUE registration is done on first use (Argon2id costs a few hundred ms
// per account), so tests that never log in start quickly.

import { randomBytes, randomInt, randomUUID } from 'node:crypto';
import { buildVaultItems, SeedError } from './vault_items.mjs';
import { decodeHex } from './encoding.mjs';
import { decodeBase32, newTotpSecret } from './totp.mjs';
import { envelopeKeyFromExportKey, sealVaultKeyEnvelope } from './opaque_service.mjs';

const BACKUP_CODE_RE = /^[A-Z0-9]{4}-[A-Z0-9]{4}$/;
export const ENVELOPE_MODES = ['valid', 'absent', 'null', 'not_hex', 'short', 'long', 'tampered', 'upper_case'];
const ANSWER_STEPS = ['finish', 'approval', 'mfa'];

export const emailKey = (email) => String(email).trim().toLowerCase();

function parseApproval(options) {
  if (options === undefined || options === null || options === false) return null;
  const s = options === true ? {} : options;
  const outcome = s.outcome ?? 'approved';
  if (!['approved', 'refused'].includes(outcome)) throw new SeedError('device_approval.outcome must be "approved" or "refused"');
  return {
    pendingPolls: s.pending_polls ?? 1,
    outcome,
    // Any JSON value, so tests can send a number as code or a fractional expiry.
    expiresIn: 'expires_in' in s ? s.expires_in : 300,
    verificationCode: 'verification_code' in s ? s.verification_code : String(randomInt(0, 1e6)).padStart(6, '0'),
  };
}

function parseMfa(options) {
  if (options === undefined || options === null || options === false) return null;
  const s = options === true ? {} : options;
  const secretText = s.totp_secret ?? newTotpSecret();
  const secret = decodeBase32(secretText);
  if (secret === null || secret.length < 10) throw new SeedError('mfa.totp_secret must be base32 of at least 10 bytes');
  const backupCodes = (s.backup_codes ?? []).map((code) => String(code).toUpperCase());
  for (const code of backupCodes) {
    if (!BACKUP_CODE_RE.test(code)) throw new SeedError(`backup code ${code} is not of the form XXXX-XXXX`);
  }
  return { secretText, secret, unusedBackupCodes: new Set(backupCodes), lastUsedStep: -1 };
}

function parseAnswers(options = {}) {
  const answers = {};
  for (const step of ANSWER_STEPS) {
    answers[step] = {
      set: options[step] ?? {},
      omit: options[`${step}_omit`] ?? [],
      raw: options[`${step}_raw`] ?? null,
    };
  }
  return answers;
}

export class Account {
  constructor(seed) {
    if (typeof seed?.email !== 'string' || seed.email.trim() === '') throw new SeedError('an account needs an "email"');
    this.email = seed.email;
    this.password = seed.password ?? null;
    this.accountId = seed.account_id ?? randomUUID();
    this.vaultKey = seed.vault_key_hex === undefined ? randomBytes(32) : decodeHex(seed.vault_key_hex);
    if (this.vaultKey === null || this.vaultKey.length !== 32) throw new SeedError('vault_key_hex must be 64 hex digits');
    this.profile = 'profile' in seed ? seed.profile
      : { account_id: this.accountId, email: this.email, display_name: this.email.split('@')[0] };
    this.subscription = 'subscription' in seed ? seed.subscription
      : { plan: 'FREE', status: 'ACTIVE', seats: 1 };
    const login = seed.login ?? {};
    this.approval = parseApproval(login.device_approval);
    this.mfa = parseMfa(login.mfa);
    this.envelopeMode = login.envelope ?? 'valid';
    if (!ENVELOPE_MODES.includes(this.envelopeMode)) throw new SeedError(`login.envelope must be one of ${ENVELOPE_MODES.join(', ')}`);
    this.answers = parseAnswers(login.answers);
    this.items = buildVaultItems([...(seed.records ?? []), ...(seed.raw_items ?? [])], this.accountId, this.vaultKey);
    this.registration = null;
    this.envelope = null;
  }

  /** Registers the password with OPAQUE on first need and seals the envelope under its export key. */
  ensureRegistered(opaqueService) {
    if (this.registration === null && this.password !== null) {
      const { registrationRecord, exportKey } = opaqueService.register(emailKey(this.email), this.password);
      const envelopeKey = envelopeKeyFromExportKey(exportKey);
      this.registration = registrationRecord;
      this.envelope = sealVaultKeyEnvelope(envelopeKey, this.vaultKey);
      envelopeKey.fill(0);
      exportKey.fill(0);
    }
    return this.registration;
  }

  /** The `user_encrypted_vault_key` member as the scenario wants it: undefined means absent. */
  envelopeMember() {
    const hex = this.envelope?.toString('hex') ?? null;
    switch (this.envelopeMode) {
      case 'absent': return undefined;
      case 'null': return null;
      case 'not_hex': return 'zz'.repeat(60);
      case 'short': return hex.slice(0, 118);
      case 'long': return `${hex}00`;
      case 'tampered': return hex.slice(0, -2) + (parseInt(hex.slice(-2), 16) ^ 1).toString(16).padStart(2, '0');
      case 'upper_case': return ` ${hex.toUpperCase()}\n`;
      default: return hex;
    }
  }

  /** Applies the scenario's changes to one step's login answer; returns JSON text. */
  answerText(step, answer) {
    const { set, omit, raw } = this.answers[step];
    if (raw !== null) return raw;
    const merged = { ...answer, ...set };
    for (const member of omit) delete merged[member];
    return JSON.stringify(merged);
  }

  summary() {
    return {
      email: this.email,
      account_id: this.accountId,
      vault_key_hex: this.vaultKey.toString('hex'),
      record_ids: this.items.map((item) => item.id).filter((id) => id !== null),
      device_approval: this.approval !== null,
      mfa: this.mfa !== null,
      totp_secret: this.mfa?.secretText ?? null,
    };
  }
}
