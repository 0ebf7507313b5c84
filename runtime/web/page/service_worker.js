// Keeps one version of the site's files, so that once visited the toy runs
// offline and a page never mixes the files of two versions: each version's
// worker (its version stamped by tools/build-web.sh from the files' content)
// answers the site's files from its own cache only, and a newer worker takes
// over only when the page asks it to, from its start card, then reloads.
'use strict';

const version = '@GLYPHPAD_VERSION@';
const cachePrefix = 'glyphpad-';
const cacheName = cachePrefix + version;
const files = ['./', 'index.html', 'glyphpad.js', 'glyphpad.wasm', 'glyphpad_page.js', 'manifest.webmanifest',
               'glyphpad.svg'];
const siteUrls = new Set(files.map((file) => new URL(file, self.registration.scope).href));

// Every file from the server itself, past the HTTP cache, which may still
// hold the previous version's; a version with a file missing is not kept.
self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(cacheName).then((cache) => Promise.all(files.map((file) =>
        fetch(new Request(file, { cache: 'reload' })).then((response) => {
            if (!response.ok) throw new Error(file + ': HTTP ' + response.status);
            return cache.put(file, response);
        })))).catch((error) => caches.delete(cacheName).then(() => { throw error; })));
});

self.addEventListener('message', (event) => {
    if (event.data === 'activate') self.skipWaiting();
});

// The older versions' caches go.
self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys().then((names) => Promise.all(
        names.filter((name) => name !== cacheName && (name === 'glyphpad' || name.startsWith(cachePrefix)))
            .map((name) => caches.delete(name)))));
});

// Only the site's own files, whatever their query; anything else goes to
// the network untouched and is not kept.
self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET') return;
    const url = new URL(request.url);
    url.search = '';
    url.hash = '';
    if (!siteUrls.has(url.href)) return;
    event.respondWith(caches.open(cacheName).then((cache) => cache.match(url.href))
        .then((answer) => answer || fetch(request)));
});
