// The WebAssembly build in headless Chromium: a minute of each song
// rendered in a page (minute.html), against the yardstick npm's chiptune3
// ships (its libopenmpt build) when its folder is given, timed by the page's
// clock and by the processor time of the page's main thread; and the
// AudioWorklet's share of one core while the demo page plays the built-in
// song.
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

const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

// Nanoseconds a thread has run, from the kernel's scheduler statistics.
const ranNs = (pid, tid = pid) => Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);

const server = await serve(root, routes);
const browser = await launch();
try {
    const page = await openPage(browser, server.url);
    await page.goto(`${server.url}/bench/web/minute.html`);
    await page.waitForFunction(() => Boolean(window.prepare));
    const withYardstick = await page.evaluate((songs) => window.prepare(songs), songs);
    // The page's renderer: the process whose main thread runs a render.
    const renderers = childProcesses(browser.process().pid).filter((pid) => {
        try {
            return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
        } catch {
            return false;
        }
    });
    const before = renderers.map((pid) => ranNs(pid));
    await page.evaluate(() => window.once('qz5m', 0));
    const renderer = renderers[renderers.map((pid, i) => ranNs(pid) - before[i]).reduce((best, v, i, all) => (v > all[best] ? i : best), 0)];
    const timed = async (which, index) => {
        const ran = ranNs(renderer);
        const wall = await page.evaluate((which, index) => window.once(which, index), which, index);
        return { wall, cpu: (ranNs(renderer) - ran) / 1e6 };
    };
    for (const [index, { name }] of songs.entries()) {
        const engines = withYardstick ? ['qz5m', 'yardstick'] : ['qz5m'];
        const times = Object.fromEntries(engines.map((e) => [e, { wall: [], cpu: [] }]));
        for (const which of engines) await timed(which, index); // to warm up
        // The two alternate run by run, so that a change in the machine's
        // load falls on both.
        for (let k = 0; k < runs; ++k)
            for (const which of engines) {
                const { wall, cpu } = await timed(which, index);
                times[which].wall.push(wall);
                times[which].cpu.push(cpu);
            }
        const line = engines.map(
            (e) => `${e === 'qz5m' ? 'qz5m' : "chiptune3's libopenmpt"} ${median(times[e].wall).toFixed(1)} ms (processor ${median(times[e].cpu).toFixed(1)} ms)`,
        );
        if (withYardstick) {
            const ratios = times.qz5m.cpu.map((c, k) => times.yardstick.cpu[k] / c);
            line.push(`yardstick / qz5m ${median(ratios).toFixed(2)} by processor time, run by run`);
        }
        console.log(`${name}, a minute: ${line.join('; ')}`);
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
