// The page around the browser toy: the start card, fullscreen and the
// keyboard lock, and the `page` object through which each run of the program
// (a fresh instance of the module, createGlyphPad) gets its events and puts
// out its pixels and samples. No decision about a key is made here: every
// keydown and keyup goes to the program as it came.
'use strict';

(() => {
    const canvas = document.getElementById('screen');
    const card = document.getElementById('card');
    const drawing = canvas.getContext('2d', { alpha: false });
    const canLockKeys = !!(navigator.keyboard && navigator.keyboard.lock);
    if (!canLockKeys) document.getElementById('no-lock').hidden = false;

    // What the page is doing, for the parent's tests and measurements
    // (read through the DevTools protocol).
    const state = {
        phase: 'card',       // 'card', 'running'
        starts: 0,           // runs started
        ends: 0,             // runs ended
        keysLocked: false,   // the last keyboard lock was granted
        keydowns: 0,         // keydowns handed to the program in this run
        frames: 0,           // pictures put on the canvas in this run
        startedAt: 0,        // performance.now() of the key that started the run
        firstFrameAt: 0,     // ... and of the run's first picture with the legend
        lastKeyAt: 0,        // event.timeStamp of the last keydown in the run
        lastFrameAt: 0,      // performance.now() after the last picture
        keyToFrame: [],      // ms from each keydown to the picture drawn after it
        samplesPlayed: 0,
        waits: 0,            // the program's waits in this run
    };
    window.glyphpadPage = state;

    let audio = null;  // one AudioContext for every run, made at the first gesture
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

    // Fullscreen and the keyboard lock: browsers allow both only while a key
    // press or a click is being handled.
    function takeScreenAndKeys() {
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
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    }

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
            if (audio.state === 'suspended') audio.resume();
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
                if (this.sources.size === 0 && audio.state === 'running') audio.suspend();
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
                    if (state.lastKeyAt > state.lastFrameAt) state.keyToFrame.push(now - state.lastKeyAt);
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

    function start() {
        takeScreenAndKeys();
        if (!audio && window.AudioContext) {
            try { audio = new AudioContext(); } catch (e) { audio = null; }
        }
        if (audio && audio.state === 'suspended') audio.resume();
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
        window.addEventListener('beforeunload', askBeforeLeaving);
        run = new Run();
        const options = {
            page: run.page(),
            print: () => {},
            printErr: (text) => console.warn(text),
        };
        createGlyphPad(options);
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
    }

    window.addEventListener('keydown', (event) => {
        event.preventDefault();
        event.stopPropagation();
        if (!run) {
            // The key that starts the toy paints nothing: it is the gesture
            // that fullscreen, the lock and sound need.
            if (!event.repeat) start();
            return;
        }
        // Fullscreen was left (Escape held, the window hidden): the next key
        // the browser takes as a gesture brings it back.
        if (!document.fullscreenElement && event.code !== 'Escape') takeScreenAndKeys();
        state.lastKeyAt = event.timeStamp;
        state.keydowns += 1;
        run.push(keyEvent(1, event));
    }, { capture: true });
    window.addEventListener('keyup', (event) => {
        event.preventDefault();
        event.stopPropagation();
        if (run) run.push(keyEvent(2, event));
    }, { capture: true });
    window.addEventListener('keypress', (event) => event.preventDefault(), { capture: true });
    // Keys let go while the page has no focus send no keyup.
    window.addEventListener('blur', () => {
        if (run) run.push({ type: 4, flags: 0, code: '', key: '' });
    });

    // A click is a gesture too: on the card it starts the toy, while it runs
    // it brings fullscreen back.
    window.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        if (!run) start();
        else if (!document.fullscreenElement) takeScreenAndKeys();
    });
    window.addEventListener('contextmenu', (event) => event.preventDefault());
    window.addEventListener('wheel', (event) => event.preventDefault(), { passive: false });

    const followSize = () => {
        if (fitCanvas() && run) run.push({ type: 3, flags: 0, code: '', key: '' });
    };
    window.addEventListener('resize', followSize);
    document.addEventListener('fullscreenchange', followSize);

    // Offline after one visit, from a web server (not from file://).
    if ('serviceWorker' in navigator && (location.protocol === 'https:' || location.protocol === 'http:')) {
        navigator.serviceWorker.register('service_worker.js').catch(() => {});
    }
})();
