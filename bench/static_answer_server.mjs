// A server that costs next to nothing per request: it answers every GET with the
// same bytes, read once from a file, whatever the path and headers. It prints its
// URL on the first line of standard output and runs until it is killed.
//
// Usage: node bench/static_answer_server.mjs ANSWER_FILE [PORT]

import { readFileSync } from 'node:fs';
import http from 'node:http';

const body = readFileSync(process.argv[2]);
const headers = { 'content-type': 'application/json', 'content-length': String(body.length) };
const server = http.createServer((req, res) => {
  req.resume();
  res.writeHead(200, headers);
  res.end(body);
});
server.listen(Number(process.argv[3] ?? 0), '127.0.0.1', () => {
  process.stdout.write(`http://127.0.0.1:${server.address().port}\n`);
});
