// The WebAssembly build in headless Chromium: a minute of each song
// rendered in a page (minute.html), against the yardstick npm's chiptune3
// ships (its libopenmpt build) when its folder is given; and the
// AudioWorklet's share of one core while a page plays the built-in song.
//
//   node bench/web/browser.mjs [--runs N] [--yardstick DIR] [--play SECONDS] [SONG.xm ...]
//
// DIR: a folder where chiptune3 is installed (npm install chiptune3 in a
// scratch folder: it is never a dependency of this project). Needs web/'s
// development packages (npm ci in web/) and web/dist/qz5m.wasm
// (script/web --build).
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, openPage } from '../../web/test/support/browser.js';
import { serve } from '../../web/test/support/server.js';

const root = fileURLToPath(new URL('../..', import.meta.url));
const args = process.argv.slice(2);
let runs = 7;
let yardstick = null;
let play = 30;
const files = [];
for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--runs') runs = Number(args[++i]);
    else if (args[i] === '--yardstick') yardstick = args[++i];
    else if (args[i] === '--play') play = Number(args[++i]);
    else files.push(args[i]);
}

const routes = {};
const songs = [{ name: 'built-in song', url: null }];
for (const [i, file] of files.entries()) {
    routes[`/songs/${i}.xm`] = { type: 'application/octet-stream', body: readFileSync(file) };
    songs.push({ name: path.basename(file), url: `/songs/${i}.xm` });
}
if (yardstick) {
    const file = path.join(yardstick, 'node_modules/chiptune3/libopenmpt.worklet.js');
    routes['/yardstick/libopenmpt.worklet.js'] = { type: 'text/javascript', body: readFileSync(file) };
}

// Processor seconds of each thread of a process, by name.
function threadTimes(pid) {
    const times = new Map();
    const ticks = 100; // the kernel's clock ticks a second (USER_HZ)
    for (const task of readdirSync(`/proc/${pid}/task`)) {
        try {
            const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
            const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const seconds = (Number(fields[11]) + Number(fields[12])) / ticks;
            times.set(`${name}#${task}`, seconds);
        } catch {}
    }
    return times;
}

function childProcesses(pid) {
    const children = [];
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            if (parent === pid) children.push(Number(entry), ...childProcesses(Number(entry)));
        } catch {}
    }
    return children;
}

// Threads of Chromium's processes that ran during a stretch, busiest first.
function busiest(before, after, seconds) {
    const rows = [];
    for (const [pid, times] of after) {
        for (const [name, t] of times) {
            const spent = t - (before.get(pid)?.get(name) ?? 0);
            if (spent > 0) rows.push({ pid, name, share: spent / seconds });
        }
    }
    return rows.sort((a, b) => b.share - a.share);
}

const server = await serve(root, routes);
const browser = await launch();
try {
    const page = await openPage(browser, server.url);
    await page.goto(`${server.url}/bench/web/minute.html`);
    await page.waitForFunction(() => Boolean(window.bench));
    const results = await page.evaluate((songs, runs) => window.bench(songs, runs), songs, runs);
    for (const r of results) {
        const line = [`${r.name}: qz5m ${r.qz5m.toFixed(1)} ms a minute (${r.qz5mRange.map((v) => v.toFixed(1)).join(' to ')})`];
        if (r.yardstick !== null)
            line.push(`chiptune3's libopenmpt ${r.yardstick.toFixed(1)} ms (${r.yardstickRange.map((v) => v.toFixed(1)).join(' to ')}), ${(r.yardstick / r.qz5m).toFixed(2)}x qz5m's`);
        console.log(line.join('; '));
    }
    await page.close();

    // The AudioWorklet's share of one core: the threads of Chromium's
    // processes measured over play seconds of the built-in song in the demo
    // page, and over as long with the song paused.
    const demo = await openPage(browser, server.url);
    await demo.goto(`${server.url}/web/demo/`);
    await demo.waitForFunction(() => Boolean(window.qz5mPage));
    await demo.evaluate(() => window.qz5mPage.ready);
    const pid = browser.process().pid;
    const snapshot = () => new Map([pid, ...childProcesses(pid)].map((p) => [p, threadTimes(p)]));
    for (const state of ['paused', 'playing']) {
        await demo.evaluate((state) => (state === 'playing' ? window.qz5mPage.player.play() : window.qz5mPage.player.pause()), state);
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const before = snapshot();
        const started = performance.now();
        await new Promise((resolve) => setTimeout(resolve, play * 1000));
        const seconds = (performance.now() - started) / 1000;
        const rows = busiest(before, snapshot(), seconds).slice(0, 6);
        console.log(`${state}, ${seconds.toFixed(1)} s: ` + rows.map((r) => `${r.name} ${(100 * r.share).toFixed(2)} %`).join(', '));
    }
    await demo.close();
} finally {
    await browser.close();
    await server.close();
}
