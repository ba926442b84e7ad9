// The loopback server through which a test talks to its test extension, in either
// browser. The extension polls GET /next for a job (one native-messaging exchange),
// carries it out and posts what it received to POST /result. A job waits here until
// the extension asks for it, so tests simply call exchange() and await the answer.

import http from 'node:http';

export async function startResultServer() {
  const jobs = [];
  const waitingPolls = [];
  const pending = new Map();
  let nextId = 1;
  let stopped = false;
  let reportOrigin;
  const extensionOrigin = new Promise((resolve) => { reportOrigin = resolve; });

  const send = (res, status, body) => {
    // The extension's pages are another origin; its host permission covers 127.0.0.1
    // too, but an open CORS answer keeps the server independent of that.
    res.writeHead(status, { 'content-type': 'application/json', 'access-control-allow-origin': '*', 'cache-control': 'no-store' });
    res.end(JSON.stringify(body));
  };
  const dispatch = () => {
    while (waitingPolls.length && (jobs.length || stopped)) {
      send(waitingPolls.shift(), 200, stopped ? { stop: true } : jobs.shift());
    }
  };

  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (req.method === 'GET' && url.pathname === '/next') {
      reportOrigin(url.searchParams.get('origin'));
      waitingPolls.push(res);
      dispatch();
      return;
    }
    if (req.method === 'POST' && url.pathname === '/result') {
      const chunks = [];
      req.on('data', (chunk) => chunks.push(chunk));
      req.on('end', () => {
        const result = JSON.parse(Buffer.concat(chunks).toString('utf8'));
        pending.get(result.id)?.(result);
        pending.delete(result.id);
        send(res, 200, {});
      });
      return;
    }
    send(res, 404, {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  return {
    url: `http://127.0.0.1:${server.address().port}`,
    /**
     * Resolves with runtime.getURL('') as the extension reported it on its first poll;
     * rejects when it has not called in after `ms`.
     */
    waitForExtension(ms = 90_000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`the test extension did not call in within ${ms} ms`)), ms);
        extensionOrigin.then((origin) => {
          clearTimeout(timer);
          resolve(origin);
        });
      });
    },
    /**
     * One connectNative port: the messages in; { answers } out, or
     * { answers, disconnected: true, error } when the port closed before every answer.
     */
    exchange(messages, { pipelined = false } = {}) {
      const id = nextId++;
      return new Promise((resolve) => {
        pending.set(id, ({ id: _, ...result }) => resolve(result));
        jobs.push({ id, messages, pipelined });
        dispatch();
      });
    },
    async close() {
      stopped = true;
      dispatch();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
