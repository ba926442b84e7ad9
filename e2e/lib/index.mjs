// End-to-end harness: the development service, the client binary and the
// client's local files.

export { startService } from './service.mjs';
export { runQuelvar } from './quelvar.mjs';
export { makeTempConfig, writeDeviceKey, writeSession, sealSession, loggedInSession, SESSION_LABEL } from './local_state.mjs';
export { deviceKeyFromSeed, makeDpopProof } from './dpop.mjs';
export { openVaultItem, openShare } from './vault_crypto.mjs';
export { REPO_ROOT, quelvarBinary, UNDER_WINE, notOnWindows } from './paths.mjs';
export { runWithChildEnvironment } from './child_environment.mjs';
