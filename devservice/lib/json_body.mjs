// Reading request bodies and writing answers. Answers are written with an
// explicit Content-Length so a client sees exactly the bytes a test asked for.

export const MAX_BODY_BYTES = 4 * 1024 * 1024;

export class HttpRefusal extends Error {
  constructor(status, detail, headers = {}) {
    super(detail);
    this.status = status;
    this.detail = detail;
    this.headers = headers;
  }
}

/** Collects the whole request body; refuses bodies above MAX_BODY_BYTES. */
export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new HttpRefusal(413, 'request body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/** Parses a JSON object body; anything else is a 400. */
export function parseJsonObject(bodyBytes) {
  let value;
  try {
    value = JSON.parse(bodyBytes.toString('utf8'));
  } catch {
    throw new HttpRefusal(400, 'request body is not valid JSON');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new HttpRefusal(400, 'request body must be a JSON object');
  }
  return value;
}

export function requireString(body, member) {
  const value = body[member];
  if (typeof value !== 'string') throw new HttpRefusal(400, `member "${member}" must be a string`);
  return value;
}

export function sendBytes(res, status, bytes, contentType, extraHeaders = {}) {
  if (res.headersSent || res.destroyed) return;
  res.writeHead(status, {
    'content-type': contentType,
    'content-length': bytes.length,
    'cache-control': 'no-store',
    ...extraHeaders,
  });
  res.end(bytes);
}

export function sendJson(res, status, value, extraHeaders = {}) {
  sendBytes(res, status, Buffer.from(JSON.stringify(value)), 'application/json', extraHeaders);
}

/** Sends JSON text built by hand (raw items spliced into a vault answer). */
export function sendJsonText(res, status, text) {
  sendBytes(res, status, Buffer.from(text, 'utf8'), 'application/json');
}

export function sendRefusal(res, refusal) {
  sendJson(res, refusal.status, { detail: refusal.detail }, refusal.headers);
}
