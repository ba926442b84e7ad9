// The test extension's logic, the same in Chromium and in Firefox. The test runs a
// small HTTP server on 127.0.0.1 (its address is in config.js, written when the test
// stages the extension); this script asks it for the next job, talks to the
// native-messaging host as the job says, and posts back exactly what the extension
// received. One job is one connectNative port, so one host process.

const runtime = (globalThis.browser ?? globalThis.chrome).runtime;
const HOST_NAME = 'com.quelvar.desktop';

// Sends the messages on one port and resolves with the answers in arrival order.
// Normally each message waits for the previous answer; `pipelined` posts them all at
// once. If the connection drops first, `disconnected` is set and `error` carries the
// browser's reason, or null when it gave none: Firefox would put it on the port,
// Chromium puts it in runtime.lastError.
function exchange(messages, { pipelined = false } = {}) {
  return new Promise((resolve) => {
    const answers = [];
    let port;
    try {
      port = runtime.connectNative(HOST_NAME);
    } catch (error) {
      resolve({ answers, disconnected: true, error: `connectNative threw: ${error.message}` });
      return;
    }
    let next = 0;
    const sendNext = () => {
      if (next < messages.length) port.postMessage(messages[next++]);
    };
    port.onMessage.addListener((answer) => {
      answers.push(answer);
      if (answers.length === messages.length) {
        port.disconnect();
        resolve({ answers });
      } else if (!pipelined) {
        sendNext();
      }
    });
    port.onDisconnect.addListener((p) => {
      resolve({ answers, disconnected: true, error: p?.error?.message ?? runtime.lastError?.message ?? null });
    });
    if (pipelined) {
      while (next < messages.length) sendNext();
    } else {
      sendNext();
    }
  });
}

async function serveJobs(server) {
  const origin = runtime.getURL('');
  for (;;) {
    let job;
    try {
      const answer = await fetch(`${server}/next?origin=${encodeURIComponent(origin)}`, { cache: 'no-store' });
      job = await answer.json();
    } catch {
      return; // The test is over and its server gone.
    }
    if (job.stop) return;
    const result = await exchange(job.messages, job);
    // Plain text keeps the request simple (no CORS preflight).
    await fetch(`${server}/result`, { method: 'POST', body: JSON.stringify({ id: job.id, ...result }) })
      .catch(() => {});
  }
}

serveJobs(globalThis.QUELVAR_TEST_SERVER);
