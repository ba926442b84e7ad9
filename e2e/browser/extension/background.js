// Test extension for the native-messaging host. Its id is pinned by the "key" in
// manifest.json (only the public key is kept): cnfnmlkgpnhffdpbhjicionmockedckh.
// The browser test calls exchange() in this service worker and gets back exactly
// what the extension received from the host.

const HOST_NAME = 'com.quelvar.desktop';

// Opens one connection (one host process), sends the messages one at a time, each
// after the previous answer, and resolves with the answers in arrival order. If the
// connection drops first, `error` carries the browser's reason.
globalThis.exchange = (messages) =>
  new Promise((resolve) => {
    const answers = [];
    const port = chrome.runtime.connectNative(HOST_NAME);
    let next = 0;
    const sendNext = () => {
      if (next < messages.length) {
        port.postMessage(messages[next++]);
      } else {
        port.disconnect();
        resolve({ answers });
      }
    };
    port.onMessage.addListener((answer) => {
      answers.push(answer);
      sendNext();
    });
    port.onDisconnect.addListener(() => {
      resolve({ answers, error: chrome.runtime.lastError?.message ?? 'disconnected' });
    });
    sendNext();
  });
