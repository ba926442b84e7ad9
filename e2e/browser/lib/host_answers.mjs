// The answers quelvar-desktop gives, as a test extension receives them.

export const CAPABILITIES = [
  'DPOP_P256', 'FIDO2_CTAP2', 'ML_KEM_768', 'ML_DSA_65', 'DEVICE_APPROVAL_SAS', 'SSO_RS256',
];
export const ACTIVE = 'QUELVAR Native Host ativo (IPC binário 32-bit LE validado)';
export const LOCKED = 'Cofre desktop bloqueado em RAM';
export const WIPED = 'Chaves e cofre do processo nativo zeroizados com sucesso';
export const UNKNOWN_ACTION = 'Ação Native Messaging desconhecida';
export const refusedOrigin = (origin) => `Origem de extensão não autorizada para Native Messaging: ${origin}`;

export function okAnswer(requestId, action, message) {
  return {
    ok: true,
    request_id: requestId,
    action,
    host_version: '0.1.0',
    biometric_available: true,
    fido2_hid_bridge_ready: true,
    vault_locked: true,
    capabilities: CAPABILITIES,
    message,
  };
}

export function refusedAnswer(requestId, action, message) {
  return {
    ok: false,
    request_id: requestId,
    action,
    host_version: '0.1.0',
    biometric_available: false,
    fido2_hid_bridge_ready: false,
    vault_locked: true,
    capabilities: [],
    message,
  };
}
