// A minimal Marionette client: enough to open a page in Firefox and read it. Marionette
// is Firefox's own remote protocol: JSON over TCP, each message sent as
// "<byte length>:<JSON>"; commands are [0, id, name, parameters], answers
// [1, id, error, result].

import net from 'node:net';

/**
 * Connects to Marionette on 127.0.0.1:`port`, retrying while Firefox starts (until
 * `exited` resolves or a minute has passed), and opens a session.
 */
export async function connectMarionette(port, exited) {
  let socket;
  for (let attempt = 0; ; attempt++) {
    try {
      socket = await new Promise((resolve, reject) => {
        const s = net.connect(port, '127.0.0.1', () => resolve(s));
        s.once('error', reject);
      });
      break;
    } catch (error) {
      const gone = await Promise.race([exited.then(() => true), new Promise((r) => setTimeout(() => r(false), 100))]);
      if (gone || attempt > 600) throw new Error(`Marionette did not start: ${error.message}`);
    }
  }
  let buffer = Buffer.alloc(0);
  const waiters = [];
  const messages = [];
  socket.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const colon = buffer.indexOf(':');
      if (colon < 0) break;
      const length = Number(buffer.subarray(0, colon).toString('ascii'));
      if (buffer.length < colon + 1 + length) break;
      const message = JSON.parse(buffer.subarray(colon + 1, colon + 1 + length).toString('utf8'));
      buffer = buffer.subarray(colon + 1 + length);
      const waiter = waiters.shift();
      if (waiter) waiter(message); else messages.push(message);
    }
  });
  const receive = () => new Promise((resolve) => {
    if (messages.length) resolve(messages.shift()); else waiters.push(resolve);
  });
  await receive(); // the greeting
  let nextId = 1;
  const command = async (name, parameters = {}) => {
    const id = nextId++;
    const text = JSON.stringify([0, id, name, parameters]);
    socket.write(`${Buffer.byteLength(text)}:${text}`);
    const [, answerId, error, result] = await receive();
    if (answerId !== id) throw new Error(`Marionette answered ${answerId} to ${id}`);
    if (error) throw new Error(`${name}: ${error.error}: ${error.message}`);
    return result;
  };
  await command('WebDriver:NewSession', { capabilities: {} });
  return {
    command,
    navigate: (url) => command('WebDriver:Navigate', { url }),
    /** Runs a function body in the current page and returns its value. */
    evaluate: async (script, args = []) => (await command('WebDriver:ExecuteScript', { script, args })).value,
    close: () => socket.destroy(),
  };
}
