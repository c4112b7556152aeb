// The package and the demo page in headless Chromium, served on 127.0.0.1
// by the test itself. The AudioWorklet's sound is held to the native
// renderer's bytes: an OfflineAudioContext runs the same worklet, and its
// output, scaled back to 16 bits, must be qz5m-render's output exactly.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, openPage } from '../support/browser.js';
import { nativeWav, needNative, songFiles } from '../support/native.js';
import { serve } from '../support/server.js';
import { sawtooth, xmSong } from '../support/xm.js';

const packageRoot = fileURLToPath(new URL('../..', import.meta.url));
// Screenshots for people to look at (CI keeps them).
const shots = process.env.QZ5M_SCREENSHOTS ?? path.join(packageRoot, 'test-output');

let server;
let browser;
const refused = new TextEncoder().encode('Extended Module: cut short');

before(async () => {
    const native = {};
    const routes = {
        '/blank.html': { type: 'text/html', body: '<!doctype html><link rel="icon" href="data:,"><title>blank</title>' },
        '/songs/refused.xm': { type: 'application/octet-stream', body: refused },
        // Two orders of 8 rows at speed 1 (0.32 s), a note at each start.
        '/songs/short.xm': {
            type: 'application/octet-stream',
            body: xmSong({
                speed: 1,
                orders: [0, 1],
                patterns: [
                    { rows: 8, cells: [[0, 0, { note: 49, instrument: 1 }]] },
                    { rows: 8, cells: [[0, 1, { note: 61, instrument: 1 }]] },
                ],
                instruments: [{ name: 'saw', sample: sawtooth(2000) }],
            }),
        },
    };
    // Songs and their references, where the native build is at hand.
    try {
        const files = songFiles();
        routes['/songs/realistic22.xm'] = { type: 'application/octet-stream', body: readFileSync(files.realistic22) };
        native.ok = true;
    } catch {
        native.ok = false;
    }
    server = await serve(packageRoot, routes);
    server.routes = routes;
    browser = await launch();
});

after(async () => {
    await browser?.close();
    await server?.close();
});

// A blank page of the test server with the package imported as `qz5m`.
async function blankPage() {
    const page = await openPage(browser, server.url);
    await page.goto(`${server.url}/blank.html`);
    await page.evaluate(async () => {
        window.qz5m = await import('/src/index.js');
    });
    return page;
}

// Serves a reference WAV at a path of the test server.
function reference(route, ...args) {
    server.routes[route] = { type: 'audio/wav', body: nativeWav(...args) };
    return route;
}

// In the page: renders seconds through the worklet on an OfflineAudioContext
// after setup(player), and counts the values that differ from the WAV at
// route once scaled back to 16 bits (rounded to nearest, ties to even, as the
// engine rounds).
async function workletAgainst(page, route, seconds, setup) {
    return page.evaluate(
        async (route, seconds, setup) => {
            const { Qz5mPlayer, floatTo16: to16 } = window.qz5m;
            const frames = Math.round(seconds * 44100);
            const context = new OfflineAudioContext(2, frames, 44100);
            const player = await Qz5mPlayer.create(context);
            // eslint-disable-next-line no-new-func
            await new Function('player', `return (async () => { ${setup} })()`)(player);
            await player.play();
            const rendered = await context.startRendering();
            const wav = new Uint8Array(await (await fetch(route)).arrayBuffer());
            const expected = new Int16Array(wav.buffer.slice(44));
            const sides = [rendered.getChannelData(0), rendered.getChannelData(1)];
            let differing = 0;
            let first = -1;
            let loud = 0;
            for (let i = 0; i < frames; ++i) {
                for (let side = 0; side < 2; ++side) {
                    const value = to16(sides[side][i]);
                    loud = Math.max(loud, Math.abs(value));
                    if (value !== expected[2 * i + side]) {
                        ++differing;
                        if (first < 0) first = i;
                    }
                }
            }
            return { frames, expectedFrames: expected.length / 2, differing, first, loud };
        },
        route,
        seconds,
        setup,
    );
}

describe('the AudioWorklet plays what qz5m-render writes', () => {
    const cases = [
        { name: 'the built-in song', setup: 'await player.loadBuiltin();', seconds: 8 },
        { name: 'a song file from a URL', setup: "await player.load('/songs/realistic22.xm');", file: true, seconds: 6 },
        {
            name: 'after a seek',
            setup: "await player.load('/songs/realistic22.xm'); await player.seek(20);",
            file: true,
            seconds: 4,
            from: 20,
        },
        {
            name: 'with channels muted and one soloed',
            setup: "await player.load('/songs/realistic22.xm'); player.solo(3); player.mute(7, false);",
            file: true,
            seconds: 4,
            args: ['--solo', '3,7'],
        },
    ];
    for (const c of cases) {
        test(c.name, async (t) => {
            if (!needNative(t)) return;
            const page = await blankPage();
            const seconds = (c.from ?? 0) + c.seconds;
            const args = ['-t', String(seconds), ...(c.args ?? []), ...(c.file ? [songFiles().realistic22] : [])];
            const route = reference(`/reference-${cases.indexOf(c)}.wav`, ...args);
            // A seek's render is compared with the reference from there on.
            const result = await page.evaluate(
                async (route, from) => {
                    if (!from) return null;
                    const wav = new Uint8Array(await (await fetch(route)).arrayBuffer());
                    const cut = new Uint8Array(44 + wav.length - 44 - from * 44100 * 4);
                    cut.set(wav.subarray(0, 44));
                    cut.set(wav.subarray(44 + from * 44100 * 4), 44);
                    window.cutRoute = URL.createObjectURL(new Blob([cut]));
                    return window.cutRoute;
                },
                route,
                c.from ?? 0,
            );
            const outcome = await workletAgainst(page, result ?? route, c.seconds, c.setup);
            assert.equal(outcome.expectedFrames, outcome.frames);
            assert.ok(outcome.loud > 1000, `the sound is there (peak ${outcome.loud})`);
            assert.equal(outcome.differing, 0, `first difference at frame ${outcome.first}`);
            assert.deepEqual(page.problems, []);
            await page.close();
        });
    }

    test('as the library renders it in the same page, float for float', async () => {
        const page = await blankPage();
        const outcome = await page.evaluate(async () => {
            const { Qz5mPlayer, renderAudioBuffer, builtinSong } = window.qz5m;
            const frames = 3 * 44100;
            const context = new OfflineAudioContext(2, frames, 44100);
            const player = await Qz5mPlayer.create(context);
            await player.loadBuiltin();
            await player.play();
            const heard = await context.startRendering();
            const offline = await renderAudioBuffer(builtinSong, { seconds: 3 });
            let differing = 0;
            for (let side = 0; side < 2; ++side) {
                const a = heard.getChannelData(side);
                const b = offline.getChannelData(side);
                for (let i = 0; i < frames; ++i) if (a[i] !== b[i]) ++differing;
            }
            return { differing, length: offline.length };
        });
        assert.deepEqual(outcome, { differing: 0, length: 3 * 44100 });
        await page.close();
    });
});

describe('the transport, as the C API plays it', () => {
    test('a song ends, plays again with repeats, and jumps to an order position', async () => {
        const page = await blankPage();
        const outcome = await page.evaluate(async () => {
            const { Qz5mPlayer, renderAudioBuffer } = window.qz5m;
            const bytes = new Uint8Array(await (await fetch('/songs/short.xm')).arrayBuffer());
            // The worklet through an offline context of frames frames,
            // after setup(player); the events it sent.
            const play = async (frames, setup) => {
                const context = new OfflineAudioContext(2, frames, 44100);
                const player = await Qz5mPlayer.create(context);
                await player.load(bytes);
                const events = [];
                player.addEventListener('ended', () => events.push('ended'));
                player.addEventListener('position', (e) => events.push(`${e.detail.order}:${e.detail.row}`));
                await setup(player);
                await player.play();
                const buffer = await context.startRendering();
                await new Promise((resolve) => setTimeout(resolve, 100));
                return { buffer, events, state: player.state, duration: player.duration };
            };
            const same = (a, b) => {
                for (let side = 0; side < 2; ++side) {
                    const x = a.getChannelData(side);
                    const y = b.getChannelData(side);
                    for (let i = 0; i < y.length; ++i) if (x[i] !== y[i]) return `side ${side}, frame ${i}`;
                }
                return 'same';
            };
            const once = await play(44100, () => {});
            const twice = await play(44100, (player) => (player.repeats = 1));
            const jumped = await play(4410, (player) => player.setPosition(1, 4));
            const reference = await renderAudioBuffer(bytes, { repeats: 1 });
            return {
                duration: once.duration,
                onceEvents: once.events.filter((e) => e === 'ended').length,
                onceState: once.state,
                twiceEvents: twice.events.filter((e) => e === 'ended').length,
                twiceSame: same(twice.buffer, reference),
                // Silence after the end.
                onceTail: Math.max(...once.buffer.getChannelData(0).subarray(Math.ceil(once.duration * 44100) + 1).map(Math.abs)),
                jumpedFirst: jumped.events.find((e) => e !== '0:0'),
            };
        });
        assert.equal(outcome.onceEvents, 1);
        assert.equal(outcome.onceState, 'stopped');
        assert.equal(outcome.onceTail, 0);
        assert.equal(outcome.twiceEvents, 1);
        assert.equal(outcome.twiceSame, 'same');
        assert.match(outcome.jumpedFirst, /^1:[4-9]$/);
        // 16 rows of one tick, 882 frames each at 125 BPM.
        assert.equal(outcome.duration, (16 * 882) / 44100);
        await page.close();
    });
});

describe('a refused song', () => {
    test('is refused with the load report\'s reason, and the song before it stays', async () => {
        const page = await blankPage();
        const outcome = await page.evaluate(async () => {
            const { Qz5mPlayer } = window.qz5m;
            const context = new OfflineAudioContext(2, 44100, 44100);
            const player = await Qz5mPlayer.create(context);
            await player.loadBuiltin();
            const events = [];
            player.addEventListener('load', () => events.push('load'));
            let error = null;
            try {
                await player.load('/songs/refused.xm');
            } catch (e) {
                error = { name: e.name, status: e.status, message: e.message, report: e.report };
            }
            return { error, events, name: player.info.name, state: player.state };
        });
        assert.deepEqual(outcome, {
            error: {
                name: 'Qz5mError',
                status: 'song',
                message: 'the file ends inside its header',
                report: { refusal: 'the file ends inside its header', repairs: [] },
            },
            events: [],
            name: 'zerith',
            state: 'stopped',
        });
        await page.close();
    });
});

describe('the demo page', () => {
    let page;

    before(async () => {
        page = await openPage(browser, server.url, { width: 1366, height: 860 });
        await page.goto(`${server.url}/demo/`);
        await page.waitForFunction(() => Boolean(window.qz5mPage));
        await page.evaluate(() => window.qz5mPage.ready);
    });

    after(async () => {
        await page?.close();
    });

    test('loads the built-in song, its names and its first pattern', async () => {
        const shown = await page.evaluate(() => ({
            name: document.getElementById('song-name').textContent,
            instruments: [...document.querySelectorAll('#instruments li')].map((li) => li.textContent),
            heads: document.querySelectorAll('#pattern .head:not(.corner)').length,
            rows: document.querySelectorAll('#pattern .row:not(.outside)').length,
            playlist: [...document.querySelectorAll('#playlist .name')].map((n) => n.textContent),
            total: document.getElementById('total').textContent,
        }));
        assert.equal(shown.name, 'zerith');
        assert.equal(shown.instruments.length, 16);
        assert.equal(shown.instruments[0], '01kick');
        assert.equal(shown.heads, 22);
        assert.ok(shown.rows > 8);
        assert.deepEqual(shown.playlist, ['zerith']);
        assert.equal(shown.total, '3:15');
        assert.deepEqual(page.problems, []);
    });

    test('plays: the rows go by, the clock runs, and sound comes out of the graph', async () => {
        const outcome = await page.evaluate(async () => {
            const { player, context } = window.qz5mPage;
            const analyser = new AnalyserNode(context, { fftSize: 2048 });
            player.node.connect(analyser);
            const rows = new Set();
            player.addEventListener('position', (e) => rows.add(`${e.detail.order}:${e.detail.row}`));
            const started = context.currentTime;
            document.getElementById('play').click();
            await new Promise((resolve) => setTimeout(resolve, 1500));
            const elapsed = context.currentTime - started;
            const time = player.currentTime;
            const samples = new Float32Array(analyser.fftSize);
            let peak = 0;
            for (let k = 0; k < 10; ++k) {
                analyser.getFloatTimeDomainData(samples);
                for (const s of samples) peak = Math.max(peak, Math.abs(s));
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            player.node.disconnect(analyser);
            return {
                state: player.state,
                rows: rows.size,
                time,
                elapsed,
                peak,
                shown: document.getElementById('position').textContent,
                playing: document.body.classList.contains('playing'),
            };
        });
        assert.equal(outcome.state, 'playing');
        assert.ok(outcome.playing);
        assert.ok(outcome.rows >= 5, `${outcome.rows} rows heard`);
        // The clock follows the context's, less what is still on its way
        // to the device.
        assert.ok(Math.abs(outcome.time - outcome.elapsed) < 0.25, `at ${outcome.time} s after ${outcome.elapsed} s`);
        assert.ok(outcome.peak > 0.01, `peak ${outcome.peak}`);
        assert.match(outcome.shown, /^Order 00\/27 · Pattern 00 · Row \d\d\/63$/);
    });

    test('the audio thread allocates nothing while it plays, seeks and mutes', async () => {
        const outcome = await page.evaluate(async () => {
            const { player } = window.qz5mPage;
            await player.play();
            await new Promise((resolve) => setTimeout(resolve, 200));
            const before = await player.workletAllocations();
            await player.seek(60);
            player.solo(5);
            await player.setPosition(3, 8);
            player.unmuteAll();
            await new Promise((resolve) => setTimeout(resolve, 500));
            await player.seek(1);
            return { before, after: await player.workletAllocations(), time: player.currentTime };
        });
        assert.ok(outcome.before > 0);
        assert.equal(outcome.after, outcome.before);
    });

    test('mutes and solos channels with their switches', async () => {
        const outcome = await page.evaluate(() => {
            const { player } = window.qz5mPage;
            const heads = document.querySelectorAll('#pattern .head:not(.corner)');
            const states = [];
            const look = () =>
                states.push({
                    muted: player.muted >>> 0,
                    pressed: [...heads].slice(0, 3).map((h) => [...h.querySelectorAll('button')].map((b) => b.getAttribute('aria-pressed'))),
                });
            heads[0].querySelector('.mute').click();
            look();
            heads[1].querySelector('.solo').click();
            look();
            heads[1].querySelector('.solo').click();
            look();
            return states;
        });
        assert.deepEqual(outcome, [
            { muted: 1, pressed: [['true', 'false'], ['false', 'false'], ['false', 'false']] },
            { muted: ~2 >>> 0, pressed: [['false', 'false'], ['false', 'true'], ['false', 'false']] },
            { muted: 0, pressed: [['false', 'false'], ['false', 'false'], ['false', 'false']] },
        ]);
    });

    test('seeks with its seek bar', async () => {
        const outcome = await page.evaluate(async () => {
            const { player } = window.qz5mPage;
            const seek = document.getElementById('seek');
            seek.value = '100';
            seek.dispatchEvent(new Event('input'));
            seek.dispatchEvent(new Event('change'));
            await new Promise((resolve) => setTimeout(resolve, 800));
            return { time: player.currentTime, order: player.position.order };
        });
        assert.ok(outcome.time >= 100 && outcome.time < 102, `at ${outcome.time} s`);
        assert.ok(outcome.order > 5);
    });

    test('adds a chosen file, and refuses a bad one with its reason', async (t) => {
        if (!needNative(t)) return;
        const outcome = await page.evaluate(async () => {
            const add = async (route, name) => {
                const bytes = await (await fetch(route)).arrayBuffer();
                const chosen = new DataTransfer();
                chosen.items.add(new File([bytes], name));
                const input = document.getElementById('chooser');
                input.files = chosen.files;
                input.dispatchEvent(new Event('change'));
                await new Promise((resolve) => setTimeout(resolve, 1000));
            };
            await add('/songs/realistic22.xm', 'realistic22.xm');
            const loaded = document.getElementById('song-name').textContent;
            await add('/songs/refused.xm', 'broken.xm');
            return {
                loaded,
                after: document.getElementById('song-name').textContent,
                message: document.getElementById('message').textContent,
                refused: [...document.querySelectorAll('#playlist li.refused .detail')].map((d) => d.textContent),
                playlist: [...document.querySelectorAll('#playlist .name')].map((n) => n.textContent),
                cell: document.querySelectorAll('#pattern .row')[window.qz5mPage.player.position.row].querySelector('.cell').textContent,
            };
        });
        assert.equal(outcome.loaded, 'realistic22');
        assert.equal(outcome.after, 'realistic22');
        assert.equal(outcome.message, '“broken.xm” cannot be played: the file ends inside its header.');
        assert.deepEqual(outcome.refused, ['Refused: the file ends inside its header']);
        assert.deepEqual(outcome.playlist, ['zerith', 'realistic22', 'broken']);
        assert.match(outcome.cell, /^(\.\.\.|[A-G][-#]\d|===) (\.\.|[0-9A-F]{2}) \S{3} \S{3}$/);
    });

    test('looks right on a laptop and on a phone (screenshots kept)', async () => {
        mkdirSync(shots, { recursive: true });
        await page.evaluate(() => window.qz5mPage.player.play());
        await new Promise((resolve) => setTimeout(resolve, 500));
        await page.screenshot({ path: path.join(shots, 'player-laptop.png') });
        const phone = await openPage(browser, server.url, { width: 390, height: 844, mobile: true });
        await phone.goto(`${server.url}/demo/`);
        await phone.waitForFunction(() => Boolean(window.qz5mPage));
        await phone.evaluate(() => window.qz5mPage.ready.then(() => window.qz5mPage.player.play()));
        await new Promise((resolve) => setTimeout(resolve, 1500));
        // Nothing wider than the screen but the pattern, which scrolls.
        const overflow = await phone.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.equal(overflow, 0);
        await phone.screenshot({ path: path.join(shots, 'player-phone.png'), fullPage: true });
        assert.deepEqual(phone.problems, []);
        await phone.close();
        assert.deepEqual(page.problems, []);
    });
});
