// One-time shares: the client stores only ciphertext (the key travels in the
// link's fragment); the service counts views and expiry. The web page at
// /share/{id} spends one view per opening through the view endpoint.

import { randomUUID } from 'node:crypto';
import { HttpRefusal, parseJsonObject, sendBytes, sendJson } from './json_body.mjs';
import { decodeBase64 } from './encoding.mjs';
import { newOpaqueId } from './service_state.mjs';
import { SHARE_LABEL, SHARE_PAGE_HEADERS, sharePageBytes } from './share_page.mjs';

// Date can only represent ±8.64e15 ms; larger lifetimes are clamped to it.
const MAX_DATE_MS = 8.64e15;

function decodedMember(body, member, expectedLength) {
  const bytes = decodeBase64(body[member]);
  if (bytes === null) throw new HttpRefusal(400, `${member} must be canonical base64`);
  if (expectedLength !== undefined && bytes.length !== expectedLength) {
    throw new HttpRefusal(400, `${member} must decode to ${expectedLength} bytes`);
  }
  return bytes;
}

function createShare({ res, state, body, account }) {
  const request = parseJsonObject(body);
  if (request.aad !== SHARE_LABEL) throw new HttpRefusal(422, 'aad is not the one-time share label');
  const payload = decodedMember(request, 'encrypted_payload_b64');
  decodedMember(request, 'nonce_b64', 12);
  decodedMember(request, 'auth_tag_b64', 16);
  if (!Number.isInteger(request.max_views)) throw new HttpRefusal(400, 'max_views must be an integer');
  if (!Number.isInteger(request.ttl_minutes)) throw new HttpRefusal(400, 'ttl_minutes must be an integer');
  if (typeof request.device_lock_enabled !== 'boolean') throw new HttpRefusal(400, 'device_lock_enabled must be a boolean');
  if (request.record_id !== undefined && typeof request.record_id !== 'string') throw new HttpRefusal(400, 'record_id must be a string');

  const createdMs = Date.now();
  const expiresMs = Math.max(-MAX_DATE_MS, Math.min(MAX_DATE_MS, createdMs + request.ttl_minutes * 60_000));
  const share = {
    share_id: randomUUID(),
    token: newOpaqueId('shr'),
    account_id: account.accountId,
    created_at: new Date(createdMs).toISOString(),
    expires_at: new Date(expiresMs).toISOString(),
    max_views: request.max_views,
    views_left: Math.max(0, request.max_views),
    views_used: 0,
    device_lock_enabled: request.device_lock_enabled,
    record_id: request.record_id ?? null,
    payload_bytes: payload.length,
    request,
  };
  state.shares.set(share.share_id, share);
  sendJson(res, 201, {
    share_id: share.share_id, token: share.token, expires_at: share.expires_at,
    max_views: share.max_views, device_lock_enabled: share.device_lock_enabled,
  });
}

function viewShare({ res, state, params }) {
  let shareId;
  try { shareId = decodeURIComponent(params[0]); } catch { shareId = null; }
  const share = state.shares.get(shareId);
  if (!share) throw new HttpRefusal(404, 'share not found');
  if (Date.parse(share.expires_at) <= Date.now()) throw new HttpRefusal(410, 'share expired');
  if (share.views_left <= 0) throw new HttpRefusal(410, 'share has no views left');
  share.views_left -= 1;
  share.views_used += 1;
  const { encrypted_payload_b64, nonce_b64, auth_tag_b64, aad } = share.request;
  // Once the last view is spent the ciphertext is gone for good.
  if (share.views_left === 0) share.request = { ...share.request, encrypted_payload_b64: null };
  sendJson(res, 200, {
    encrypted_payload_b64, nonce_b64, auth_tag_b64, aad,
    views_left: share.views_left, expires_at: share.expires_at,
  });
}

function sharePage({ res }) {
  sendBytes(res, 200, sharePageBytes(), 'text/html; charset=utf-8', SHARE_PAGE_HEADERS);
}

export const shareRoutes = [
  { method: 'POST', path: '/v1/shares/one-time', auth: 'token', handler: createShare },
  { method: 'POST', path: /^\/v1\/shares\/one-time\/([^/]+)\/view$/, auth: 'none', handler: viewShare },
  { method: 'GET', path: /^\/share\/([^/]*)$/, auth: 'none', handler: sharePage },
];
