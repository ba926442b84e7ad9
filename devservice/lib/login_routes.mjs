// The login exchange: OPAQUE start and finish, the optional device-approval
// and second-factor gates, and the vault-key envelope. The device key that
// signs the finish request's proof is the key the issued token is bound to;
// the approval and second-factor steps must be proven by that same key.

import { timingSafeEqual } from 'node:crypto';
import { HttpRefusal, parseJsonObject, requireString, sendJson, sendJsonText } from './json_body.mjs';
import { emailKey } from './accounts.mjs';
import { matchTotp } from './totp.mjs';
import { newOpaqueId, nowSeconds } from './service_state.mjs';

const LOGIN_SESSION_LIFETIME_S = 300;
const PENDING_LOGIN_LIFETIME_S = 900;
const MAX_SECOND_FACTOR_FAILURES = 5;

const sameText = (a, b) => {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
};

function forgetExpired(map, nowS) {
  for (const [id, value] of map) if (value.expiresAtS <= nowS) map.delete(id);
}

function grant(state, pending) {
  return {
    account_id: pending.account.accountId,
    access_token: state.issueToken(pending.account, pending.deviceKeyX),
    token_type: 'DPoP',
    expires_in: 3600,
  };
}

function secondFactorChallenge(state, pending) {
  const id = newOpaqueId('mfa');
  pending.stage = 'mfa';
  state.pendingLogins.set(id, pending);
  return { mfa_required: true, mfa_challenge_id: id, methods: ['TOTP', 'BACKUP_CODE'] };
}

/** The pending login a gate request names, checked against the proof's device key. */
function pendingFor(state, id, stage, proof) {
  forgetExpired(state.pendingLogins, nowSeconds());
  const pending = state.pendingLogins.get(id);
  if (!pending || pending.stage !== stage) throw new HttpRefusal(404, `unknown or finished ${stage} step`);
  if (pending.deviceKeyX !== proof.keyX) throw new HttpRefusal(401, 'DPoP key is not the device that started this login');
  return pending;
}

function loginStart({ res, state, body }) {
  const request = parseJsonObject(body);
  const ke1Hex = requireString(request, 'credential_request');
  const username = requireString(request, 'username');
  const account = state.accountByEmail(username);
  const record = account?.ensureRegistered(state.opaque) ?? null;
  const started = state.opaque.startLogin(emailKey(account?.email ?? username), record, ke1Hex);
  if (started === null) throw new HttpRefusal(400, 'credential_request is not a valid KE1');
  const nowS = nowSeconds();
  forgetExpired(state.loginSessions, nowS);
  const loginSessionId = newOpaqueId('ls');
  state.loginSessions.set(loginSessionId, {
    account, serverLoginState: started.serverLoginState, expiresAtS: nowS + LOGIN_SESSION_LIFETIME_S,
  });
  sendJson(res, 200, { login_session_id: loginSessionId, credential_response: started.ke2Hex });
}

function loginFinish({ res, state, body, proof }) {
  const request = parseJsonObject(body);
  const ke3Hex = requireString(request, 'credential_finalization');
  const sessionId = requireString(request, 'login_session_id');
  forgetExpired(state.loginSessions, nowSeconds());
  const session = state.loginSessions.get(sessionId);
  if (!session) throw new HttpRefusal(401, 'unknown or expired login session');
  state.loginSessions.delete(sessionId);
  // An unknown user was answered with a fake response; refuse it like a wrong password.
  if (session.account === null || !state.opaque.finishLogin(session.serverLoginState, ke3Hex)) {
    throw new HttpRefusal(401, 'invalid credentials');
  }
  const { account } = session;
  const pending = {
    account, deviceKeyX: proof.keyX, stage: null, approvalPolls: 0, secondFactorFailures: 0,
    deviceName: request.device_name, platform: request.platform,
    expiresAtS: nowSeconds() + PENDING_LOGIN_LIFETIME_S,
  };
  let answer;
  if (account.approval) {
    const approvalId = newOpaqueId('apr');
    pending.stage = 'approval';
    pending.approvalToken = newOpaqueId('aprt');
    state.pendingLogins.set(approvalId, pending);
    answer = {
      device_approval_required: true, approval_id: approvalId, approval_token: pending.approvalToken,
      verification_code: account.approval.verificationCode, expires_in: account.approval.expiresIn,
    };
  } else if (account.mfa) {
    answer = secondFactorChallenge(state, pending);
  } else {
    answer = grant(state, pending);
  }
  sendJsonText(res, 200, account.answerText('finish', answer));
}

function completeApproval({ res, state, body, proof }) {
  const request = parseJsonObject(body);
  const approvalId = requireString(request, 'approval_id');
  const approvalToken = requireString(request, 'approval_token');
  const pending = pendingFor(state, approvalId, 'approval', proof);
  if (!sameText(approvalToken, pending.approvalToken)) throw new HttpRefusal(403, 'approval token does not match');
  const { approval } = pending.account;
  pending.approvalPolls += 1;
  if (approval.pendingPolls < 0 || pending.approvalPolls <= approval.pendingPolls) {
    sendJson(res, 202, { status: 'PENDING' });
    return;
  }
  state.pendingLogins.delete(approvalId);
  if (approval.outcome === 'refused') throw new HttpRefusal(403, 'device approval was refused');
  const answer = pending.account.mfa ? secondFactorChallenge(state, pending) : grant(state, pending);
  sendJsonText(res, 200, pending.account.answerText('approval', answer));
}

function secondFactor({ res, state, body, proof }) {
  const request = parseJsonObject(body);
  const challengeId = requireString(request, 'mfa_challenge_id');
  const code = requireString(request, 'totp_code').trim();
  const pending = pendingFor(state, challengeId, 'mfa', proof);
  const { mfa } = pending.account;
  const step = matchTotp(mfa.secret, code, Date.now(), mfa.lastUsedStep);
  if (step !== null) {
    mfa.lastUsedStep = step;
  } else if (mfa.unusedBackupCodes.has(code.toUpperCase())) {
    mfa.unusedBackupCodes.delete(code.toUpperCase());
  } else {
    pending.secondFactorFailures += 1;
    if (pending.secondFactorFailures >= MAX_SECOND_FACTOR_FAILURES) state.pendingLogins.delete(challengeId);
    throw new HttpRefusal(401, 'invalid second-factor code');
  }
  state.pendingLogins.delete(challengeId);
  sendJsonText(res, 200, pending.account.answerText('mfa', grant(state, pending)));
}

function recoveryEnvelope({ res, state, account }) {
  account.ensureRegistered(state.opaque);
  const answer = { account_id: account.accountId };
  const envelope = account.envelopeMember();
  if (envelope !== undefined) answer.user_encrypted_vault_key = envelope;
  sendJson(res, 200, answer);
}

export const loginRoutes = [
  { method: 'POST', path: '/v1/auth/login/start', auth: 'none', handler: loginStart },
  { method: 'POST', path: '/v1/auth/login/finish', auth: 'proof', handler: loginFinish },
  { method: 'POST', path: '/v1/auth/login/device-approval/complete', auth: 'proof', handler: completeApproval },
  { method: 'POST', path: '/v1/auth/login/mfa', auth: 'proof', handler: secondFactor },
  { method: 'GET', path: '/v1/auth/recovery/envelope', auth: 'token', handler: recoveryEnvelope },
];
