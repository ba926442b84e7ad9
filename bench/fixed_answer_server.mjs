// A server for benchmarks that costs next to nothing per request: it answers GET
// requests on 127.0.0.1 with bytes fixed before it starts, over kept-alive HTTP/1.1
// connections, and checks nothing (no proof, no token). The development service
// verifies every proof and builds every answer, which would put its own time into
// what a benchmark of the client measures.
//
// Usage: node bench/fixed_answer_server.mjs ANSWERS_JSON
//   ANSWERS_JSON is a file holding {"/path": "body text", ...}; a path may carry a
//   query, which is matched as part of it. Prints "FIXED_ANSWER_SERVER_URL=http://..."
//   once listening. GET /__stats answers {"connections":N,"requests":N} (counting only
//   other requests) and POST /__reset sets both to zero. Stops when standard input
//   closes.

import { readFileSync } from 'node:fs';
import net from 'node:net';

const [answersFile] = process.argv.slice(2);
if (!answersFile) {
  console.error('usage: node bench/fixed_answer_server.mjs ANSWERS_JSON');
  process.exit(2);
}

const answers = new Map();
for (const [path, body] of Object.entries(JSON.parse(readFileSync(answersFile, 'utf8')))) {
  const bytes = Buffer.from(body, 'utf8');
  answers.set(path, Buffer.concat([
    Buffer.from(`HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: ${bytes.length}\r\n\r\n`),
    bytes,
  ]));
}
const notFound = Buffer.from('HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\n\r\n');
let stats = { connections: 0, requests: 0 };

function fixed(body) {
  const bytes = Buffer.from(body);
  return Buffer.concat([Buffer.from(`HTTP/1.1 200 OK\r\ncontent-length: ${bytes.length}\r\n\r\n`), bytes]);
}

const server = net.createServer((socket) => {
  socket.setNoDelay(true);
  let counted = false;
  let pending = Buffer.alloc(0);
  socket.on('data', (chunk) => {
    pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
    for (;;) {
      const end = pending.indexOf('\r\n\r\n');
      if (end < 0) return;
      const head = pending.subarray(0, end).toString('latin1');
      const length = /\r\ncontent-length:\s*(\d+)/i.exec(head);
      const total = end + 4 + (length ? Number(length[1]) : 0);
      if (pending.length < total) return;
      pending = pending.subarray(total);
      const [method, target] = head.slice(0, head.indexOf('\r\n')).split(' ');
      if (target === '/__stats') {
        socket.write(fixed(JSON.stringify(stats)));
      } else if (method === 'POST' && target === '/__reset') {
        stats = { connections: 0, requests: 0 };
        socket.write(fixed('{}'));
      } else {
        if (!counted) {
          counted = true;
          stats.connections += 1;
        }
        stats.requests += 1;
        socket.write(method === 'GET' ? (answers.get(target) ?? notFound) : notFound);
      }
    }
  });
  socket.on('error', () => {});
});

server.listen(0, '127.0.0.1', () => {
  console.log(`FIXED_ANSWER_SERVER_URL=http://127.0.0.1:${server.address().port}`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
