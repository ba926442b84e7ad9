// Faults that tests program per endpoint. A fault matches on method (any when
// absent) and path (the path without query, or the whole target when the
// fault's path has a query). It answers instead of the endpoint:
//   status + body/content_type   a chosen answer (JSON value or text)
//   empty_body                   a 2xx (or given status) with no body at all
//   close_mid_body               headers and half the body, then the connection is cut
//   drop_connection              no answer at all: the connection is cut once the request is read
//   delay_ms                     wait first; with nothing else the endpoint then answers normally
//   times                        how many requests it applies to (default: all)

import { setTimeout as sleep } from 'node:timers/promises';
import { HttpRefusal } from './json_body.mjs';

const FAULT_MEMBERS = new Set(['method', 'path', 'status', 'body', 'content_type', 'delay_ms',
  'close_mid_body', 'empty_body', 'drop_connection', 'times']);

function validateFault(options) {
  if (options === null || typeof options !== 'object') throw new HttpRefusal(400, 'a fault must be an object');
  for (const name of Object.keys(options)) {
    if (!FAULT_MEMBERS.has(name)) throw new HttpRefusal(400, `unknown fault member "${name}"`);
  }
  if (typeof options.path !== 'string' || !options.path.startsWith('/')) throw new HttpRefusal(400, 'a fault needs a "path" beginning with /');
  if (options.status !== undefined && !(Number.isInteger(options.status) && options.status >= 100 && options.status <= 599)) {
    throw new HttpRefusal(400, 'fault status must be an HTTP status code');
  }
  return { ...options, method: options.method?.toUpperCase(), hits: 0 };
}

export class FaultPlan {
  #faults = [];
  #nextId = 1;

  add(options) {
    const fault = { id: this.#nextId++, ...validateFault(options) };
    this.#faults.push(fault);
    return fault.id;
  }

  clear() {
    this.#faults = [];
  }

  list() {
    return this.#faults.map(({ ...fault }) => fault);
  }

  /** The first live fault for this request, counted as used; or null. */
  take(method, pathname, target) {
    const fault = this.#faults.find((f) =>
      (f.method === undefined || f.method === method)
      && (f.path.includes('?') ? f.path === target : f.path === pathname)
      && (f.times === undefined || f.hits < f.times));
    if (!fault) return null;
    fault.hits += 1;
    return fault;
  }
}

const answersItself = (fault) =>
  fault.status !== undefined || fault.body !== undefined || fault.empty_body || fault.close_mid_body
  || fault.drop_connection;

function faultBody(fault) {
  if (fault.body === undefined) return { bytes: Buffer.from('{"detail":"injected fault"}'), type: 'application/json' };
  if (typeof fault.body !== 'string') return { bytes: Buffer.from(JSON.stringify(fault.body)), type: 'application/json' };
  let looksJson = true;
  try { JSON.parse(fault.body); } catch { looksJson = false; }
  return { bytes: Buffer.from(fault.body, 'utf8'), type: looksJson ? 'application/json' : 'text/html; charset=utf-8' };
}

/** Carries out a fault. Returns true when it answered the request, false when the endpoint should. */
export async function applyFault(fault, res) {
  if (fault.delay_ms) await sleep(fault.delay_ms);
  if (!answersItself(fault) || res.destroyed) return res.destroyed;
  if (fault.drop_connection) {
    res.socket?.destroy();
    return true;
  }
  const status = fault.status ?? 200;
  if (fault.empty_body) {
    res.writeHead(status, { 'content-length': 0, ...(fault.content_type ? { 'content-type': fault.content_type } : {}) });
    res.end();
    return true;
  }
  const { bytes, type } = faultBody(fault);
  res.writeHead(status, { 'content-type': fault.content_type ?? type, 'content-length': bytes.length });
  if (fault.close_mid_body) {
    res.write(bytes.subarray(0, Math.max(1, Math.floor(bytes.length / 2))));
    // Let the first half leave before the connection is cut.
    setTimeout(() => res.socket?.destroy(), 50);
    return true;
  }
  res.end(bytes);
  return true;
}
