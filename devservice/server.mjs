#!/usr/bin/env node
// Local reference service for end-to-end tests and the demo.
//
//   node devservice/server.mjs [--seed FILE.json] [--https [--cert-out FILE.pem]]
//
// Listens on 127.0.0.1 on a port the system picks and prints exactly one line,
// QUELVAR_DEVSERVICE_URL=<url>, on standard output once it accepts requests.
// Everything it holds lives in memory; it stops with its parent (see
// lib/lifecycle.mjs).

import http from 'node:http';
import https from 'node:https';
import { writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { loadSeed } from './lib/seed_file.mjs';
import { ServiceState } from './lib/service_state.mjs';
import { opaqueReady } from './lib/opaque_service.mjs';
import { createApiHandler, CONNECTION_ID } from './lib/request_pipeline.mjs';
import { accountRoutes } from './lib/account_routes.mjs';
import { loginRoutes } from './lib/login_routes.mjs';
import { vaultRoutes } from './lib/vault_routes.mjs';
import { shareRoutes } from './lib/share_routes.mjs';
import { securityRoutes } from './lib/security_routes.mjs';
import { controlRoutes } from './lib/control_routes.mjs';
import { selfSignedCertificate } from './lib/tls_certificate.mjs';
import { stopWithParent } from './lib/lifecycle.mjs';

const HOST = '127.0.0.1';

function fail(message) {
  process.stderr.write(`devservice: ${message}\n`);
  process.exit(2);
}

async function main() {
  let options;
  try {
    ({ values: options } = parseArgs({
      options: {
        seed: { type: 'string' },
        https: { type: 'boolean', default: false },
        'cert-out': { type: 'string' },
      },
    }));
  } catch (error) {
    fail(`${error.message}\nusage: node devservice/server.mjs [--seed FILE.json] [--https [--cert-out FILE.pem]]`);
  }

  await opaqueReady;
  let state;
  try {
    state = new ServiceState(loadSeed(options.seed ?? null));
  } catch (error) {
    fail(`seed rejected: ${error.message}`);
  }

  const scheme = options.https ? 'https' : 'http';
  const handler = createApiHandler(state, {
    scheme,
    routes: [...accountRoutes, ...loginRoutes, ...vaultRoutes, ...shareRoutes, ...securityRoutes],
    controlRoutes,
  });

  let server;
  let connectionEvent = 'connection';
  if (options.https) {
    const credentials = await selfSignedCertificate();
    if (options['cert-out']) writeFileSync(options['cert-out'], credentials.cert);
    server = https.createServer({ ...credentials }, handler);
    connectionEvent = 'secureConnection';
  } else {
    server = http.createServer(handler);
  }
  let connections = 0;
  server.on(connectionEvent, (socket) => {
    socket[CONNECTION_ID] = ++connections;
    state.connectionsAccepted = connections;
  });
  // Clients reuse connections across the requests of one command.
  server.keepAliveTimeout = 30_000;
  server.headersTimeout = 35_000;

  let stopping = false;
  stopWithParent((reason) => {
    if (stopping) return;
    stopping = true;
    process.stderr.write(`devservice: stopping (${reason})\n`);
    server.close();
    server.closeAllConnections();
    setImmediate(() => process.exit(0));
  });

  server.listen({ host: HOST, port: 0 }, () => {
    const { port } = server.address();
    process.stdout.write(`QUELVAR_DEVSERVICE_URL=${scheme}://${HOST}:${port}\n`);
  });
}

main().catch((error) => fail(error.stack ?? String(error)));
