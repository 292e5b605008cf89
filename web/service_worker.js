// The game's service worker (web/stage.mjs fills in the version and the list of files): it keeps
// one build of the game in a cache of its own, so the game starts with no network, and serves
// that build whole (page, program and data from one build, never a mix of two).
//
// A new build is a new worker. It fetches its files into a new cache beside the old one, then
// waits: the old worker goes on serving every open page of the game, so a run in progress never
// changes under the player. At the next start of the game (a page that has not started it yet
// asks, with the message "take-over"), or once no page of the old build is left, the new worker
// takes over and removes the old caches.
'use strict';

const kVersion = /*version*/;
const kFiles = /*files*/;
const kCache = 'tapdrift-' + kVersion;

self.addEventListener('install', (event) => {
  // The files with hashed names come from the browser's HTTP cache when the page has just loaded
  // them: installing costs no second download.
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('tapdrift-') && n !== kCache).map((n) => caches.delete(n)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  // Every address of the page (?seed=3, #replay=...) is the one page of this build.
  const isPage = request.mode === 'navigate';
  event.respondWith(caches.open(kCache).then((cache) =>
    cache.match(isPage ? 'index.html' : request, { ignoreSearch: isPage }).then((hit) => hit || fetch(request))));
});
