// Keeps the site's files, so that once visited the toy runs offline: every
// request is answered from the cache when the network cannot answer, and
// every answer from the network refreshes the cache.
'use strict';

const cacheName = 'glyphpad';
const files = ['./', 'index.html', 'glyphpad.js', 'glyphpad.wasm', 'glyphpad_page.js', 'manifest.webmanifest',
               'glyphpad.svg'];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
    if (event.request.method !== 'GET') return;
    event.respondWith(fetch(event.request).then((response) => {
        if (response.ok) {
            const copy = response.clone();
            caches.open(cacheName).then((cache) => cache.put(event.request, copy));
        }
        return response;
    }).catch(() => caches.match(event.request, { ignoreSearch: true })));
});
