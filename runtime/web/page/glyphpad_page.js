// The page around the browser toy: the start card, fullscreen, the keyboard
// and pointer locks, and the `page` object through which each run of the
// program (a fresh instance of the module, createGlyphPad) gets its events
// and puts out its pixels and samples. No decision about a key is made here:
// every keydown and keyup goes to the program as it came.
'use strict';

(() => {
    // The site's version, stamped by tools/build-web.sh from its files' content.
    const version = '@GLYPHPAD_VERSION@';
    const canvas = document.getElementById('screen');
    const card = document.getElementById('card');
    const drawing = canvas.getContext('2d', { alpha: false });
    const canLockKeys = !!(navigator.keyboard && navigator.keyboard.lock);
    if (!canLockKeys) document.getElementById('no-lock').hidden = false;
    // The key-to-picture delays kept for measurements: the latest ones only.
    const keptDelays = 200;

    // What the page is doing, for the parent's tests and measurements
    // (read through the DevTools protocol).
    const state = {
        version,
        phase: 'card',       // 'card', 'running', 'failed' (the program could not run)
        failure: '',         // why, as the card says it
        pointerLocked: false,
        installOffered: false, // the card offers to install the app
        programReady: false, // the next run's module is compiled and ready
        starts: 0,           // runs started
        ends: 0,             // runs ended
        keysLocked: false,   // the last keyboard lock was granted
        keydowns: 0,         // keydowns handed to the program in this run
        frames: 0,           // pictures put on the canvas in this run
        startedAt: 0,        // performance.now() of the key that started the run
        firstFrameAt: 0,     // ... and of the run's first picture with the legend
        lastKeyAt: 0,        // event.timeStamp of the last keydown in the run
        lastFrameAt: 0,      // performance.now() after the last picture
        keyToFrame: [],      // ms from each keydown to the picture drawn after it (the latest ones)
        samplesPlayed: 0,
        waits: 0,            // the program's waits in this run
    };
    window.glyphpadPage = state;

    let audio = null;  // one AudioContext for every run, made at the first gesture
    // Sound is the toy's extra: a context the browser will not start or pause
    // leaves the toy silent, never stopped.
    const quietSound = () => {};
    let run = null;    // the running program's side of the page

    // The canvas covers the page; its pixels are the device's.
    function deviceSize() {
        const ratio = window.devicePixelRatio || 1;
        return [Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio)];
    }
    function fitCanvas() {
        const [width, height] = deviceSize();
        if (canvas.width === width && canvas.height === height) return false;
        canvas.width = width;
        canvas.height = height;
        return true;
    }

    // The pointer, locked to the canvas, never reaches the browser's own
    // controls: the exit button that fullscreen shows at the top edge, then
    // the address bar. Browsers grant it, as fullscreen, only while a key
    // press or a click is handled; it is asked first, since taking
    // fullscreen may use that permission up.
    // Without any pointer there is nothing to lock, and asking for it has
    // ended Chromium on a Wayland seat without one.
    const noPointer = () => !!window.matchMedia && window.matchMedia('(any-pointer: none)').matches;
    function takePointer() {
        if (document.pointerLockElement === canvas || !canvas.requestPointerLock || noPointer()) return;
        try {
            const asked = canvas.requestPointerLock();
            if (asked && asked.catch) asked.catch(() => {});
        } catch (e) {
            // Refused: the next key or click asks again.
        }
    }
    function screenAndKeysTaken() {
        return !!document.fullscreenElement &&
               (document.pointerLockElement === canvas || !canvas.requestPointerLock || noPointer());
    }

    // The pointer, fullscreen and the keyboard lock.
    function takeScreenAndKeys() {
        takePointer();
        if (canLockKeys) {
            navigator.keyboard.lock().then(() => { state.keysLocked = true; },
                                           () => { state.keysLocked = false; });
        }
        const root = document.documentElement;
        if (!document.fullscreenElement && root.requestFullscreen) {
            root.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
        }
    }
    function giveScreenAndKeysBack() {
        if (canLockKeys) navigator.keyboard.unlock();
        state.keysLocked = false;
        if (document.pointerLockElement && document.exitPointerLock) document.exitPointerLock();
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    }
    document.addEventListener('pointerlockchange', () => {
        state.pointerLocked = document.pointerLockElement === canvas;
    });

    function askBeforeLeaving(event) {
        event.preventDefault();
        event.returnValue = '';
    }

    // The sound device: the program's samples, one after another without a gap.
    // A sound's batches are placed by whole frames from its first one on the
    // AudioContext's own clock, so that joined tones meet sample for sample.
    class Samples {
        constructor() {
            this.base = 0;          // when the sound's first batch starts (audio time)
            this.frames = 0;        // the frames handed over since then
            this.next = 0;          // when the samples handed over end (audio time)
            this.sources = new Set();
            this.pause = null;      // the timer that suspends the AudioContext
        }
        rate() { return audio ? audio.sampleRate : 0; }
        play(samples) {
            if (!audio || samples.length === 0) return;
            // A running AudioContext keeps its thread busy even in silence:
            // it runs only while there is something to play.
            if (audio.state === 'suspended') audio.resume().catch(quietSound);
            clearTimeout(this.pause);
            const buffer = audio.createBuffer(1, samples.length, audio.sampleRate);
            const channel = buffer.getChannelData(0);
            for (let i = 0; i < samples.length; ++i) channel[i] = samples[i] / 32768;
            const source = audio.createBufferSource();
            source.buffer = buffer;
            source.connect(audio.destination);
            if (this.next <= audio.currentTime) {
                // Played out: a fresh sound starts now.
                this.base = audio.currentTime;
                this.frames = 0;
            }
            source.start(this.base + this.frames / audio.sampleRate);
            this.frames += samples.length;
            this.next = this.base + this.frames / audio.sampleRate;
            this.sources.add(source);
            source.onended = () => {
                this.sources.delete(source);
                this.pauseWhenSilent();
            };
            state.samplesPlayed += samples.length;
        }
        pauseWhenSilent() {
            clearTimeout(this.pause);
            if (this.sources.size > 0 || !audio) return;
            this.pause = setTimeout(() => {
                if (this.sources.size === 0 && audio.state === 'running') audio.suspend().catch(quietSound);
            }, 1000);
        }
        ranDry() { return !audio || this.next <= audio.currentTime; }
        cut() {
            for (const source of this.sources) source.stop();
            this.sources.clear();
            this.frames = 0;
            this.next = 0;
            this.pauseWhenSilent();
        }
    }

    // One run of the program: the events it has not taken yet, and the wake-up
    // of its wait.
    class Run {
        constructor() {
            this.events = [];
            this.wake = null;
            this.samples = new Samples();
            this.over = false;
        }
        push(event) {
            this.events.push(event);
            if (this.wake) this.wake();
        }
        // The module's `page` object (runtime/web/page_calls.cpp).
        page() {
            return {
                wait: (timeoutMs) => new Promise((resolve) => {
                    state.waits += 1;
                    if (this.events.length > 0 || this.over) {
                        resolve();
                        return;
                    }
                    let timer = null;
                    this.wake = () => {
                        this.wake = null;
                        if (timer !== null) clearTimeout(timer);
                        resolve();
                    };
                    if (timeoutMs >= 0) timer = setTimeout(this.wake, timeoutMs);
                }),
                nextEvent: () => this.events.shift(),
                canvasSize: () => [canvas.width, canvas.height],
                draw: (rgba, width, height, x, y, w, h) => {
                    if (width !== canvas.width || height !== canvas.height) return;  // resized meanwhile
                    drawing.putImageData(new ImageData(rgba, width, height), 0, 0, x, y, w, h);
                    const now = performance.now();
                    if (state.frames === 0) state.firstFrameAt = now;
                    state.frames += 1;
                    if (state.lastKeyAt > state.lastFrameAt) {
                        state.keyToFrame.push(now - state.lastKeyAt);
                        if (state.keyToFrame.length > keptDelays) state.keyToFrame.shift();
                    }
                    state.lastFrameAt = now;
                },
                sampleRate: () => this.samples.rate(),
                playSamples: (samples) => this.samples.play(samples),
                samplesRanDry: () => this.samples.ranDry(),
                cutSamples: () => this.samples.cut(),
                end: () => end(this),
            };
        }
    }

    function keyEvent(type, event) {
        const flags = (event.repeat ? 1 : 0) | (event.shiftKey ? 2 : 0) | (event.ctrlKey ? 4 : 0) |
                      (event.altKey ? 8 : 0) | (event.metaKey ? 16 : 0) |
                      (event.getModifierState('CapsLock') ? 32 : 0) | (event.getModifierState('NumLock') ? 64 : 0);
        return { type, flags, code: event.code || '', key: event.key || '' };
    }

    // The next run's module, created and compiled while the card shows, so
    // that a program that cannot load fails before the page takes anything.
    let prepared = null;  // { run, module (once ready), failure, startWhenReady }

    function describe(error) {
        if (error === undefined || error === null) return 'unknown error';
        if (typeof error === 'string') return error;
        return String(error.message || error);
    }

    function prepare() {
        const next = { run: new Run(), module: null, failure: '', startWhenReady: false };
        prepared = next;
        if (typeof createGlyphPad !== 'function') {
            failed(next.run, 'glyphpad.js did not load');
            return;
        }
        const options = {
            page: next.run.page(),
            noInitialRun: true,
            print: () => {},
            printErr: (text) => console.warn(text),
            onAbort: (what) => failed(next.run, 'the program stopped (' + describe(what) + ')'),
        };
        try {
            createGlyphPad(options).then((module) => {
                next.module = module;
                state.programReady = true;
                if (next.startWhenReady) start();
            }, (error) => failed(next.run, 'glyphpad.wasm could not be loaded (' + describe(error) + ')'));
        } catch (error) {
            failed(next.run, 'glyphpad.js could not run (' + describe(error) + ')');
        }
    }

    function start() {
        if (!prepared || prepared.failure) return;
        if (!prepared.module) {
            // Still compiling: the run starts as soon as it can.
            prepared.startWhenReady = true;
            return;
        }
        const next = prepared;
        prepared = null;
        state.programReady = false;
        if (!audio && window.AudioContext) {
            try { audio = new AudioContext(); } catch (e) { audio = null; }
        }
        if (audio && audio.state === 'suspended') audio.resume().catch(quietSound);
        state.phase = 'running';
        state.starts += 1;
        state.startedAt = performance.now();
        state.keydowns = 0;
        state.waits = 0;
        state.frames = 0;
        state.firstFrameAt = 0;
        state.lastKeyAt = 0;
        state.lastFrameAt = 0;
        state.keyToFrame = [];
        card.hidden = true;
        document.body.classList.add('running');
        fitCanvas();
        drawing.fillStyle = '#000000';
        drawing.fillRect(0, 0, canvas.width, canvas.height);
        run = next.run;
        // The program runs up to its first wait before this returns.
        try {
            next.module.callMain([]);
        } catch (error) {
            failed(next.run, 'the program stopped (' + describe(error) + ')');
            return;
        }
        if (run !== next.run) return;  // it failed at once
        // Only a running program takes the screen, the keys and the pointer,
        // and asks before the tab is left.
        takeScreenAndKeys();
        window.addEventListener('beforeunload', askBeforeLeaving);
    }

    // The program has ended: the start card is the system it returns to.
    function end(ended) {
        if (run !== ended) return;
        ended.over = true;
        ended.samples.cut();
        run = null;
        window.removeEventListener('beforeunload', askBeforeLeaving);
        giveScreenAndKeysBack();
        document.body.classList.remove('running');
        card.hidden = false;
        state.phase = 'card';
        state.ends += 1;
        if (newVersionActive) {
            location.reload();
            return;
        }
        prepare();
        activateWaiting();
    }

    // The program could not load, or stopped with an error: the screen, the
    // keys and the pointer go back to the browser, and the card says why.
    function failed(failedRun, reason) {
        if (prepared && prepared.run === failedRun) prepared.failure = reason;
        else if (run !== failedRun) return;
        if (run === failedRun) {
            failedRun.over = true;
            run = null;
            window.removeEventListener('beforeunload', askBeforeLeaving);
            try { failedRun.samples.cut(); } catch (e) { /* the screen and keys go back all the same */ }
            document.body.classList.remove('running');
        }
        giveScreenAndKeysBack();
        state.phase = 'failed';
        state.failure = reason;
        document.getElementById('failure').textContent =
            'GlyphPad could not run: ' + reason + '. Reload the page to try again.';
        document.getElementById('failure').hidden = false;
        document.getElementById('start').hidden = true;
        card.hidden = false;
    }
    // A crash in the run comes as an error nobody caught.
    window.addEventListener('error', (event) => {
        if (run) failed(run, 'the program stopped (' + describe(event.error || event.message) + ')');
    });
    window.addEventListener('unhandledrejection', (event) => {
        if (run) failed(run, 'the program stopped (' + describe(event.reason) + ')');
    });

    window.addEventListener('keydown', (event) => {
        event.preventDefault();
        event.stopPropagation();
        if (run) {
            // The program has every key first: its stop keys depend on
            // nothing else the page does.
            run.push(keyEvent(1, event));
            state.lastKeyAt = event.timeStamp;
            state.keydowns += 1;
            // Fullscreen or the pointer was taken away (Escape held, the
            // window hidden): the next key the browser takes as a gesture
            // brings them back.
            if (!screenAndKeysTaken() && event.code !== 'Escape') takeScreenAndKeys();
            return;
        }
        // The key that starts the toy paints nothing: it is the gesture
        // that fullscreen, the locks and sound need.
        if (!event.repeat) start();
    }, { capture: true });
    window.addEventListener('keyup', (event) => {
        event.preventDefault();
        event.stopPropagation();
        if (run) run.push(keyEvent(2, event));
    }, { capture: true });
    window.addEventListener('keypress', (event) => event.preventDefault(), { capture: true });
    // Keys let go while the page has no focus, or is hidden, send no keyup.
    const keyboardLost = () => {
        if (run) run.push({ type: 4, flags: 0, code: '', key: '' });
    };
    window.addEventListener('blur', keyboardLost);
    document.addEventListener('visibilitychange', () => { if (document.hidden) keyboardLost(); });

    // A click is a gesture too: on the card it starts the toy, while it runs
    // it brings the pointer lock and fullscreen back.
    window.addEventListener('pointerdown', (event) => {
        if (event.target === installButton) return;
        event.preventDefault();
        if (!run) start();
        else if (!screenAndKeysTaken()) takeScreenAndKeys();
    });
    window.addEventListener('contextmenu', (event) => event.preventDefault());
    window.addEventListener('wheel', (event) => event.preventDefault(), { passive: false });

    const followSize = () => {
        if (fitCanvas() && run) run.push({ type: 3, flags: 0, code: '', key: '' });
    };
    window.addEventListener('resize', followSize);
    document.addEventListener('fullscreenchange', followSize);

    // The strongest mode is the installed app: in its window a held Escape
    // leaves fullscreen but cannot lead to a browser shortcut. Where the
    // browser offers installing, the card says so, except in the app itself.
    const installOffer = document.getElementById('install-offer');
    const installButton = document.getElementById('install');
    const inApp = ['standalone', 'fullscreen', 'minimal-ui'].some(
        (mode) => window.matchMedia && window.matchMedia('(display-mode: ' + mode + ')').matches);
    let installPrompt = null;
    function offerInstalling(offered) {
        installOffer.hidden = !offered;
        state.installOffered = offered;
    }
    window.addEventListener('beforeinstallprompt', (event) => {
        event.preventDefault();
        installPrompt = event;
        offerInstalling(!inApp);
    });
    window.addEventListener('appinstalled', () => offerInstalling(false));
    installButton.addEventListener('click', (event) => {
        event.preventDefault();
        if (!installPrompt) return;
        const asked = installPrompt;
        installPrompt = null;
        asked.prompt();
        asked.userChoice.then((choice) => { if (choice.outcome === 'accepted') offerInstalling(false); },
                              () => {});
    });

    // Offline after one visit, from a web server (not from file://). Each
    // version's worker keeps that version's files; a newer one waits until
    // this page is on the card, then the page reloads as a whole under it.
    let newVersionActive = false;
    let registration = null;
    function activateWaiting() {
        if (registration && registration.waiting && navigator.serviceWorker.controller && !run)
            registration.waiting.postMessage('activate');
    }
    if ('serviceWorker' in navigator && (location.protocol === 'https:' || location.protocol === 'http:')) {
        const hadWorker = !!navigator.serviceWorker.controller;
        navigator.serviceWorker.addEventListener('controllerchange', () => {
            if (!hadWorker) return;  // the first version: the files are the ones loaded
            newVersionActive = true;
            if (!run) location.reload();
        });
        navigator.serviceWorker.register('service_worker.js', { updateViaCache: 'none' }).then((registered) => {
            registration = registered;
            activateWaiting();
            registration.addEventListener('updatefound', () => {
                const installing = registration.installing;
                if (!installing) return;
                installing.addEventListener('statechange', () => {
                    if (installing.state === 'installed') activateWaiting();
                });
            });
        }).catch(() => {});
    }

    prepare();
})();
