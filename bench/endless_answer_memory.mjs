// Peak memory of `quelvar list` when the vault listing never ends: a server on
// 127.0.0.1 answers with a chunked body that goes on until the client hangs up. The
// client must stop at its ceiling for the listing (128 MiB) with a network error; the
// figure printed is its peak resident size.
//
// Usage: node bench/endless_answer_memory.mjs QUELVAR_BINARY

import { spawn } from 'node:child_process';
import net from 'node:net';
import { makeTempConfig, writeDeviceKey, writeSession } from '../e2e/lib/index.mjs';

const [binary] = process.argv.slice(2);
if (!binary) {
  console.error('usage: node bench/endless_answer_memory.mjs QUELVAR_BINARY');
  process.exit(2);
}

const chunk = Buffer.concat([Buffer.from('10000\r\n'), Buffer.alloc(1 << 16, 0x20), Buffer.from('\r\n')]);
const server = net.createServer((socket) => {
  socket.on('error', () => {});
  socket.once('data', () => {
    socket.write('HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ntransfer-encoding: chunked\r\n\r\n');
    const pump = () => { while (socket.writable && socket.write(chunk)); };
    socket.on('drain', pump);
    pump();
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

const config = makeTempConfig();
writeDeviceKey(config.deviceKeyFile);
writeSession(config.sessionFile, 'bench', {
  api_url: `http://127.0.0.1:${server.address().port}`, account_id: 'a', email: 'bench@example.com',
  access_token: 't', vault_key_hex: '00'.repeat(32), device_key_file: config.deviceKeyFile,
});
const run = spawn('/usr/bin/time', ['-f', '%e %M', binary, 'list'], { env: { ...process.env, ...config.env, QUELVAR_SESSION_KEY: 'bench' } });
let stderr = '';
run.stderr.on('data', (text) => { stderr += text; });
const status = await new Promise((resolve) => run.on('exit', resolve));
server.close();
config.cleanup();
const [seconds, kib] = stderr.trim().split('\n').at(-1).split(' ');
console.log('list against an endless vault listing');
console.log(`  ${stderr.split('\n')[0]}`);
console.log(`  exit status ${status}, ${seconds} s, peak resident ${(Number(kib) / 1024).toFixed(1)} MiB (answer ceiling 128 MiB)`);
