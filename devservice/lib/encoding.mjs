// Byte-string codecs of the wire: the OPAQUE library speaks base64url, the
// client speaks hex (OPAQUE messages, envelope) and padded base64 (records,
// shares). Every decoder here is strict so a malformed client message is
// answered with 400 instead of being silently repaired.

const HEX_RE = /^(?:[0-9a-fA-F]{2})*$/;
const B64_RE = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** Decodes hex (either case); returns null when the text is not whole bytes of hex. */
export function decodeHex(text) {
  if (typeof text !== 'string' || !HEX_RE.test(text)) return null;
  return Buffer.from(text, 'hex');
}

/** Decodes canonical padded base64 (zero trailing bits); returns null otherwise. */
export function decodeBase64(text) {
  if (typeof text !== 'string' || !B64_RE.test(text)) return null;
  const bytes = Buffer.from(text, 'base64');
  return bytes.toString('base64') === text ? bytes : null;
}

export const hexToBase64url = (hex) => Buffer.from(hex, 'hex').toString('base64url');
export const base64urlToHex = (text) => Buffer.from(text, 'base64url').toString('hex');
export const toBase64 = (bytes) => Buffer.from(bytes).toString('base64');
