// Chromium runs the test extension as a service worker: load the staged server
// address, then the shared driver.
importScripts('config.js', 'native_test_driver.js');
