// Starts the development service for one test file and talks to its control
// API. The service runs as a child process on 127.0.0.1 and stops when
// stop() is called or when this process ends (its standard input closes).

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { REPO_ROOT } from './paths.mjs';

const SERVER_SCRIPT = path.join(REPO_ROOT, 'devservice', 'server.mjs');
const READY_PREFIX = 'QUELVAR_DEVSERVICE_URL=';
const START_TIMEOUT_MS = 30_000;

/** One HTTP request to the service; the answer body is parsed when it is JSON. */
function requestService(baseUrl, ca, method, urlPath, body, headers = {}) {
  const url = new URL(urlPath, baseUrl);
  const payload = body === undefined ? null : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
  const transport = url.protocol === 'https:' ? https : http;
  return new Promise((resolve, reject) => {
    const req = transport.request(url, {
      method,
      ca: ca ?? undefined,
      agent: false,
      headers: {
        ...(payload ? { 'content-type': 'application/json', 'content-length': payload.length } : {}),
        ...headers,
      },
    }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, headers: res.headers, text, json });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(payload ?? undefined);
  });
}

async function control(service, method, urlPath, body) {
  const answer = await requestService(service.url, service.ca, method, urlPath, body);
  if (answer.status < 200 || answer.status > 299) {
    throw new Error(`devservice control ${method} ${urlPath} failed (HTTP ${answer.status}): ${answer.text}`);
  }
  return answer.json;
}

/**
 * Starts the service with a seed (an object, or the path of a seed file).
 * Options: { https: true } serves TLS with a fresh self-signed certificate
 * (its PEM is in `ca`).
 */
export async function startService(seed = { accounts: [] }, { https: useTls = false } = {}) {
  const workDir = mkdtempSync(path.join(os.tmpdir(), 'quelvar-devservice-'));
  let seedPath = seed;
  if (typeof seed !== 'string') {
    const copy = { ...seed };
    if (typeof copy.breach_corpus === 'string') copy.breach_corpus = path.resolve(copy.breach_corpus);
    seedPath = path.join(workDir, 'seed.json');
    writeFileSync(seedPath, JSON.stringify(copy));
  }
  const certPath = path.join(workDir, 'cert.pem');
  const args = [SERVER_SCRIPT, '--seed', seedPath, ...(useTls ? ['--https', '--cert-out', certPath] : [])];
  const child = spawn(process.execPath, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { stderr += text; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

  const url = await new Promise((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => reject(new Error(`devservice did not start in time:\n${stderr}`)), START_TIMEOUT_MS);
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      stdout += text;
      const line = stdout.split('\n').find((l) => l.startsWith(READY_PREFIX));
      if (line) {
        clearTimeout(timer);
        resolve(line.slice(READY_PREFIX.length).trim());
      }
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`devservice exited (${code ?? signal}) before it was ready:\n${stderr}`));
    });
  });

  // A test file that forgets stop() must still end; the service then stops
  // when this process exits and its standard input closes.
  for (const handle of [child, child.stdin, child.stdout, child.stderr]) handle.unref();

  const service = {
    url,
    ca: useTls ? readFileSync(certPath, 'utf8') : null,
    process: child,
    stderr: () => stderr,
    /** A raw request (for tests that talk to the API directly); answers { status, headers, text, json }. */
    request: (method, urlPath, body, headers) => requestService(url, service.ca, method, urlPath, body, headers),
    addFault: (fault) => control(service, 'POST', '/__test/faults', fault),
    addFaults: (faults) => control(service, 'POST', '/__test/faults', { faults }),
    clearFaults: () => control(service, 'DELETE', '/__test/faults'),
    reset: () => control(service, 'POST', '/__test/reset'),
    log: () => control(service, 'GET', '/__test/log'),
    clearLog: () => control(service, 'DELETE', '/__test/log'),
    issueToken: (email, devicePublicKeyHex, { expiresIn, length } = {}) => control(service, 'POST', '/__test/tokens',
      { email, device_public_key_hex: devicePublicKeyHex, ...(expiresIn === undefined ? {} : { expires_in: expiresIn }),
        ...(length === undefined ? {} : { length }) }),
    accounts: () => control(service, 'GET', '/__test/accounts'),
    addAccount: (account) => control(service, 'POST', '/__test/accounts', account),
    totp: (email, { offset = 0 } = {}) =>
      control(service, 'GET', `/__test/totp?email=${encodeURIComponent(email)}&offset=${offset}`),
    shares: () => control(service, 'GET', '/__test/shares'),
    auditSummaries: () => control(service, 'GET', '/__test/audit-summaries'),
    hibp: () => control(service, 'GET', '/__test/hibp'),
    stats: () => control(service, 'GET', '/__test/stats'),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.ref(); // keep this process alive until the service is gone
        child.stdin.end();
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(workDir, { recursive: true, force: true });
    },
  };
  return service;
}
