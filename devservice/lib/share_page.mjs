// The web page behind a one-time share link (/share/{id}#k={key}). The key
// stays in the fragment, which browsers never send; the page asks the service
// once for the ciphertext (spending one view) and opens it locally with
// WebCrypto: AES-256-GCM, associated data "quelvar-onetime-share-aad-v1".
// The page reports its state in body[data-state]: loading, revealed or error.

import { createHash } from 'node:crypto';

export const SHARE_LABEL = 'quelvar-onetime-share-aad-v1';

const SCRIPT = `
(async () => {
  const statusLine = document.getElementById('status');
  const secretBox = document.getElementById('secret');
  const viewsLine = document.getElementById('views-left');
  const finish = (state, text) => { document.body.dataset.state = state; statusLine.textContent = text; };
  const fromBase64 = (text, alphabet) => {
    const normal = alphabet === 'url' ? text.replace(/-/g, '+').replace(/_/g, '/') : text;
    const binary = atob(normal + '='.repeat((4 - normal.length % 4) % 4));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  };
  try {
    const shareId = decodeURIComponent(location.pathname.split('/').pop() || '');
    const keyMatch = /(?:^#|&)k=([A-Za-z0-9_-]+)/.exec(location.hash);
    // The key must not linger in the address bar or the history.
    history.replaceState(null, '', location.pathname);
    if (!keyMatch) return finish('error', 'Link incompleto: a chave (#k=) não está no endereço.');
    const keyBytes = fromBase64(keyMatch[1], 'url');
    if (keyBytes.length !== 32) return finish('error', 'Link inválido: a chave não tem 32 bytes.');
    const answer = await fetch('/v1/shares/one-time/' + encodeURIComponent(shareId) + '/view',
      { method: 'POST', cache: 'no-store' });
    const share = await answer.json().catch(() => ({}));
    if (!answer.ok) {
      return finish('error', 'Este segredo não está mais disponível: ' + (share.detail || ('HTTP ' + answer.status)));
    }
    const sealed = fromBase64(share.encrypted_payload_b64, 'std');
    const tag = fromBase64(share.auth_tag_b64, 'std');
    const data = new Uint8Array(sealed.length + tag.length);
    data.set(sealed);
    data.set(tag, sealed.length);
    const key = await crypto.subtle.importKey('raw', keyBytes, 'AES-GCM', false, ['decrypt']);
    let plain;
    try {
      plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: fromBase64(share.nonce_b64, 'std'),
        additionalData: new TextEncoder().encode(${JSON.stringify(SHARE_LABEL)}), tagLength: 128 }, key, data);
    } catch {
      return finish('error', 'Não foi possível abrir o segredo: chave incorreta ou conteúdo adulterado.');
    }
    secretBox.textContent = new TextDecoder().decode(plain);
    viewsLine.textContent = 'Visualizações restantes: ' + share.views_left;
    finish('revealed', 'Segredo aberto. Copie-o agora: este link deixa de funcionar quando as visualizações acabarem.');
  } catch (error) {
    finish('error', 'Falha ao abrir o segredo: ' + error.message);
  }
})();
`;

const SCRIPT_HASH = createHash('sha256').update(SCRIPT, 'utf8').digest('base64');

const PAGE = `<!doctype html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quelvar — segredo compartilhado</title>
<style>
  body { font-family: system-ui, sans-serif; max-width: 40rem; margin: 3rem auto; padding: 0 1rem; color: #1d2430; }
  h1 { font-size: 1.4rem; }
  pre { background: #f3f5f8; border: 1px solid #d5dae1; border-radius: 6px; padding: 1rem; white-space: pre-wrap; word-break: break-word; }
  pre:empty { display: none; }
  body[data-state="error"] #status { color: #a11d1d; }
</style>
</head>
<body data-state="loading">
<h1>Segredo compartilhado</h1>
<p id="status">Abrindo o segredo…</p>
<pre id="secret"></pre>
<p id="views-left"></p>
<script>${SCRIPT}</script>
</body>
</html>
`;

export const SHARE_PAGE_HEADERS = {
  'content-security-policy': `default-src 'none'; script-src 'sha256-${SCRIPT_HASH}'; style-src 'unsafe-inline'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'`,
  'referrer-policy': 'no-referrer',
  'x-content-type-options': 'nosniff',
};

export const sharePageBytes = () => Buffer.from(PAGE, 'utf8');
