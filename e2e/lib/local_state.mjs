// The client's local files, made the way the client makes them, so a test is
// one call away from running a session command:
//   device key file: 64 lower-case hex digits of the Ed25519 seed + "\n"
//   session file:    "QVCS1" || nonce (12) || AES-256-GCM(JSON) || tag (16),
//                    key = SHA-256(trimmed secret), AD = "quelvar-cli-session-v1",
//                    JSON = {api_url, account_id, email, access_token,
//                            vault_key_hex, device_key_file} in that order.

import { createCipheriv, createHash, randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { deviceKeyFromSeed } from './dpop.mjs';
import { UNDER_WINE } from './paths.mjs';
import { runQuelvar } from './quelvar.mjs';

export const SESSION_LABEL = 'quelvar-cli-session-v1';

/** A temporary home with XDG_CONFIG_HOME; the client's default files land in quelvarDir. */
export function makeTempConfig() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quelvar-e2e-'));
  const configHome = path.join(dir, 'config');
  const home = path.join(dir, 'home');
  mkdirSync(home);
  const quelvarDir = path.join(configHome, 'quelvar');
  return {
    dir,
    configHome,
    quelvarDir,
    sessionFile: path.join(quelvarDir, 'session.qvcs1'),
    // The default paths as the client shows them: it joins the config folder's parts
    // with its platform's separator.
    shownSessionFile: UNDER_WINE ? `${configHome}\\quelvar\\session.qvcs1` : path.join(quelvarDir, 'session.qvcs1'),
    shownDeviceKeyFile: UNDER_WINE ? `${configHome}\\quelvar\\device.key` : path.join(quelvarDir, 'device.key'),
    deviceKeyFile: path.join(quelvarDir, 'device.key'),
    env: { XDG_CONFIG_HOME: configHome, HOME: home },
    cleanup: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/** Writes a device key file; returns { seedHex, publicKeyHex, x, privateKey }. */
export function writeDeviceKey(filePath, seed = randomBytes(32)) {
  mkdirSync(path.dirname(filePath), { recursive: true });
  const key = deviceKeyFromSeed(seed);
  writeFileSync(filePath, `${key.seedHex}\n`, { mode: 0o600 });
  return key;
}

/** Seals session data as the client's login does. */
export function sealSession(secret, data) {
  const json = JSON.stringify({
    api_url: data.api_url,
    account_id: data.account_id,
    email: data.email,
    access_token: data.access_token,
    vault_key_hex: data.vault_key_hex,
    device_key_file: data.device_key_file,
  });
  const key = createHash('sha256').update(secret.trim(), 'utf8').digest();
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce);
  cipher.setAAD(Buffer.from(SESSION_LABEL, 'ascii'));
  const ciphertext = Buffer.concat([cipher.update(json, 'utf8'), cipher.final()]);
  return Buffer.concat([Buffer.from('QVCS1', 'ascii'), nonce, ciphertext, cipher.getAuthTag()]);
}

export function writeSession(filePath, secret, data) {
  mkdirSync(path.dirname(filePath), { recursive: true });
  writeFileSync(filePath, sealSession(secret, data), { mode: 0o600 });
}

/**
 * A session for `email` without a login: device key, token from the service's
 * control API, session file. Returns the pieces plus run(args, options), which
 * runs quelvar with this session's environment.
 */
export async function loggedInSession(service, email,
  { config = makeTempConfig(), apiUrl = service.url, tokenLength = undefined } = {}) {
  const device = writeDeviceKey(config.deviceKeyFile);
  const { access_token: accessToken, account_id: accountId, vault_key_hex: vaultKeyHex } =
    await service.issueToken(email, device.publicKeyHex, { length: tokenLength });
  const secret = randomBytes(24).toString('base64url');
  writeSession(config.sessionFile, secret, {
    api_url: apiUrl, account_id: accountId, email, access_token: accessToken,
    vault_key_hex: vaultKeyHex, device_key_file: config.deviceKeyFile,
  });
  const env = { ...config.env, QUELVAR_SESSION_KEY: secret };
  return {
    config, device, env, secret, accessToken, accountId, vaultKeyHex, email,
    sessionFile: config.sessionFile,
    run: (args, options = {}) => runQuelvar(args, { ...options, env: { ...env, ...(options.env ?? {}) } }),
  };
}
